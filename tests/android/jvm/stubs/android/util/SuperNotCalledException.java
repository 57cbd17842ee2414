package android.util;

/**
 * What the framework throws when a lifecycle method does not call through to its super class.
 * https://developer.android.com/reference/android/app/Activity#onCreate(android.os.Bundle)
 * ("Derived classes must call through to the super class's implementation of this method. If
 * they do not, an exception will be thrown.")
 */
public final class SuperNotCalledException extends RuntimeException {
  public SuperNotCalledException(String msg) {
    super(msg);
  }
}
