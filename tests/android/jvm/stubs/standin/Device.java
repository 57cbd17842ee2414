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

  /**
   * Whether the code running now is on the main (UI) thread. The driver's calls are; a call of
   * the page on a JavaScript interface object is not (see WebView.pageCall): "JavaScript
   * interacts with Java object on a private, background thread of this WebView".
   * https://developer.android.com/reference/android/webkit/WebView#addJavascriptInterface(java.lang.Object,%20java.lang.String)
   */
  public static boolean onUiThread = true;

  /** What was posted to the main thread's queue from another thread, run by runUiQueue. */
  private static final List<Runnable> uiQueue = new ArrayList<>();

  public static void postToUi(Runnable r) {
    uiQueue.add(r);
  }

  /** The main thread takes its turn: runs what was posted, in order (and what those post). */
  public static void runUiQueue() {
    boolean was = onUiThread;
    onUiThread = true;
    try {
      while (!uiQueue.isEmpty()) uiQueue.remove(0).run();
    } finally {
      onUiThread = was;
    }
  }

  public static int uiQueued() {
    return uiQueue.size();
  }

  /**
   * For the window and the views, which belong to the main thread: "The entire view tree is
   * single threaded. You must always be on the UI thread when calling any method on any view."
   * https://developer.android.com/reference/android/view/View (Threading)
   */
  public static void uiThreadOnly(String what) {
    if (!onUiThread) {
      throw new RuntimeException("android.view.ViewRootImpl$CalledFromWrongThreadException: " + what + " off the main thread: only the original thread that created a view hierarchy can touch its views");
    }
  }

  /**
   * The methods the dex marks @JavascriptInterface with runtime visibility, as
   * "package.Class.method" (read from the dex by the script: the translation drops
   * annotations). A page call reaches only these, as on a phone.
   */
  public static final java.util.Set<String> jsMethods = new java.util.TreeSet<>();

  /** A new phone at API level sdk with the given apps installed and an empty call log. */
  public static void reset(int sdk, Apps.App... installed) {
    android.os.Build.VERSION.SDK_INT = sdk;
    apps.clear();
    for (Apps.App a : installed) apps.add(a);
    calls.clear();
    webViews.clear();
    webViewFailure = null;
    onUiThread = true;
    uiQueue.clear();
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
