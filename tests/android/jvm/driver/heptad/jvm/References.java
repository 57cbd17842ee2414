package heptad.jvm;

import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;

/**
 * Resolves a framework reference as dexdump prints it ("Landroid/app/Activity;" for a class,
 * "Landroid/app/Activity;.getWindow:()Landroid/view/Window;" for a method,
 * "Landroid/os/Build$VERSION;.SDK_INT:I" for a field) against the stand-ins: the class, or a
 * member of that name and exact type on it or a super type.
 */
final class References {
  private References() {}

  static boolean resolves(String ref) {
    int dot = ref.indexOf(";.");
    String cls = dot < 0 ? ref : ref.substring(0, dot + 1);
    Class<?> c;
    try {
      c = Class.forName(cls.substring(1, cls.length() - 1).replace('/', '.'), false, References.class.getClassLoader());
    } catch (ClassNotFoundException e) {
      return false;
    }
    if (dot < 0) return true;
    String member = ref.substring(dot + 2);
    int colon = member.indexOf(':');
    String name = member.substring(0, colon);
    String type = member.substring(colon + 1);
    if (!type.startsWith("(")) return field(c, name, type);
    if (name.equals("<init>")) {
      for (Constructor<?> k : c.getDeclaredConstructors()) {
        if (type.equals(descriptor(k.getParameterTypes(), void.class))) return true;
      }
      return false;
    }
    return method(c, name, type);
  }

  private static boolean method(Class<?> c, String name, String type) {
    if (c == null) return false;
    for (Method m : c.getDeclaredMethods()) {
      if (m.getName().equals(name) && type.equals(descriptor(m.getParameterTypes(), m.getReturnType()))) return true;
    }
    for (Class<?> i : c.getInterfaces()) {
      if (method(i, name, type)) return true;
    }
    return method(c.getSuperclass(), name, type);
  }

  private static boolean field(Class<?> c, String name, String type) {
    for (; c != null; c = c.getSuperclass()) {
      for (Field f : c.getDeclaredFields()) {
        if (f.getName().equals(name) && type.equals(descriptor(f.getType()))) return true;
      }
    }
    return false;
  }

  private static String descriptor(Class<?>[] params, Class<?> ret) {
    StringBuilder b = new StringBuilder("(");
    for (Class<?> p : params) b.append(descriptor(p));
    return b.append(')').append(descriptor(ret)).toString();
  }

  static String descriptor(Class<?> t) {
    if (t.isArray()) return t.getName().replace('.', '/');
    if (t == void.class) return "V";
    if (t == boolean.class) return "Z";
    if (t == byte.class) return "B";
    if (t == char.class) return "C";
    if (t == short.class) return "S";
    if (t == int.class) return "I";
    if (t == long.class) return "J";
    if (t == float.class) return "F";
    if (t == double.class) return "D";
    return "L" + t.getName().replace('.', '/') + ";";
  }
}
