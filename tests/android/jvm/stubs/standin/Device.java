package standin;

import java.io.File;
import java.util.ArrayList;
import java.util.List;

/**
 * The phone one case runs on: its API level, the package's manifest values the system acts on,
 * the apps that answer a link, where the package's assets are, and the log of every framework
 * call the package made. The stand-ins read and write it; a case sets it up with reset().
 * Everything runs on the one thread the driver runs on, as the activity's calls do on a phone.
 */
public final class Device {
  private Device() {}

  /** The package's manifest as the system reads it (set once per run from the built APK). */
  public static int targetSdk = 24;
  public static int configChanges = 0;
  /** android:enableOnBackInvokedCallback, or null when the manifest does not say. */
  public static Boolean backCallbackOptIn = null;
  /** The unpacked assets folder of the APK. */
  public static File assets = new File("assets");

  /** The apps installed on this phone that open links (see Apps), for startActivity. */
  public static final List<Apps.App> apps = new ArrayList<>();

  private static final List<String> calls = new ArrayList<>();

  /** Every WebView made on this phone since reset, oldest first. */
  public static final List<android.webkit.WebView> webViews = new ArrayList<>();

  /**
   * When set, the next WebView constructor throws it (no WebView installed, or one being
   * updated), then it clears.
   */
  public static RuntimeException webViewFailure = null;

  /** A new phone at API level sdk with the given apps installed and an empty call log. */
  public static void reset(int sdk, Apps.App... installed) {
    android.os.Build.VERSION.SDK_INT = sdk;
    apps.clear();
    for (Apps.App a : installed) apps.add(a);
    calls.clear();
    webViews.clear();
    webViewFailure = null;
  }

  public static int sdk() {
    return android.os.Build.VERSION.SDK_INT;
  }

  /** Records one framework call, as "Class.method args". */
  public static void call(String what) {
    calls.add(what);
  }

  public static List<String> calls() {
    return new ArrayList<>(calls);
  }

  /** The recorded calls that start with prefix. */
  public static List<String> calls(String prefix) {
    List<String> out = new ArrayList<>();
    for (String c : calls) {
      if (c.startsWith(prefix)) out.add(c);
    }
    return out;
  }

  /**
   * A method the platform added at API level `level`: on an older phone the class has no such
   * method, and the call fails to link, as it would on the phone.
   */
  public static void since(int level, String method) {
    if (sdk() < level) {
      throw new NoSuchMethodError(method + " (added in API " + level + ", phone is API " + sdk() + ")");
    }
  }
}
