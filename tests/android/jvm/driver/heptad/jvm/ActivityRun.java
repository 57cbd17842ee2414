package heptad.jvm;

import android.app.Activity;
import android.net.Uri;
import android.view.View;
import android.webkit.WebResourceRequest;
import android.webkit.WebResourceResponse;
import android.webkit.WebView;
import android.webkit.WebViewClient;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import standin.Apps;
import standin.Device;
import standin.Phone;

/**
 * Drives the package's own activity code (its dex, translated to JVM classes) through the
 * framework stand-ins: lifecycle, focus, back, configuration changes, and every request and
 * navigation the page can make. Each case is a row of a table; a failed check names the case,
 * the check and the calls the package made.
 *   java -Xverify:all -cp stubs:app.jar:driver heptad.jvm.ActivityRun --apk DIR --refs FILE
 *       --mime TABLE [--only NAME-PREFIX]
 * The manifest values the system acts on come as -Dheptad.targetSdk, -Dheptad.configChanges
 * and -Dheptad.backOptIn (true, false or unset).
 */
public final class ActivityRun {
  static final String ORIGIN = "https://appassets.androidplatform.net";
  static final String START = ORIGIN + "/index.html";
  static final String MAIN = "com.korvan.heptad.MainActivity";
  static final String CLIENT = "com.korvan.heptad.AssetClient";
  /** The API levels the lifecycle and back cases run on: minSdk, each level whose rules differ, the newest. */
  static final int[] LEVELS = {24, 26, 29, 32, 33, 34, 35, 36};

  interface Body {
    void run() throws Exception;
  }

  static final class Case {
    final String name;
    final Body body;

    Case(String name, Body body) {
      this.name = name;
      this.body = body;
    }
  }

  static final List<Case> cases = new ArrayList<>();
  static File apkDir;
  static File refsFile;
  static final Map<String, String[]> mime = new TreeMap<>();

  static void add(String name, Body body) {
    cases.add(new Case(name, body));
  }

  static void check(boolean ok, String what) {
    if (!ok) throw new AssertionError(what);
  }

  static void eq(Object want, Object got, String what) {
    if (want == null ? got != null : !want.equals(got)) {
      throw new AssertionError(what + ": want <" + want + ">, got <" + got + ">");
    }
  }

  // ---- the phone and the package ----

  @SuppressWarnings("unchecked")
  static Activity launch(int sdk, Apps.App... apps) throws Exception {
    Device.reset(sdk, apps);
    Class<? extends Activity> main = (Class<? extends Activity>) Class.forName(MAIN);
    return Phone.launch(main);
  }

  /** The one WebView the activity made. */
  static WebView web() {
    eq(1, Device.webViews.size(), "WebViews made");
    return Device.webViews.get(0);
  }

  static final class Request implements WebResourceRequest {
    final Uri url;
    final boolean mainFrame;

    Request(String url, boolean mainFrame) {
      this.url = Uri.parse(url);
      this.mainFrame = mainFrame;
    }

    @Override
    public Uri getUrl() {
      return url;
    }

    @Override
    public boolean isForMainFrame() {
      return mainFrame;
    }

    @Override
    public boolean isRedirect() {
      return false;
    }

    @Override
    public boolean hasGesture() {
      return mainFrame;
    }

    @Override
    public String getMethod() {
      return "GET";
    }

    @Override
    public Map<String, String> getRequestHeaders() {
      return new HashMap<>();
    }
  }

  static WebResourceResponse intercept(String url) {
    WebView w = web();
    return w.client().shouldInterceptRequest(w, new Request(url, false));
  }

  static boolean navigate(String url) {
    WebView w = web();
    return w.client().shouldOverrideUrlLoading(w, new Request(url, true));
  }

  static byte[] read(InputStream in) throws IOException {
    check(in != null, "response has a body stream");
    try (InputStream s = in) {
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      byte[] buf = new byte[65536];
      for (int n; (n = s.read(buf)) > 0; ) out.write(buf, 0, n);
      return out.toByteArray();
    }
  }

  /**
   * An asset name that leaves the assets folder, or could on a lax lookup: absolute, or with a
   * ".." segment between slashes or backslashes. (A backslash or NUL alone is only a character
   * of a name that no asset has.)
   */
  static boolean escapes(String name) {
    if (name.startsWith("/")) return true;
    for (String seg : name.split("[/\\\\]", -1)) {
      if (seg.equals("..")) return true;
    }
    return false;
  }

  static void noEscapingAssetNames() {
    for (String c : Device.calls("AssetManager.open ")) {
      String name = c.substring("AssetManager.open ".length());
      check(!escapes(name), "asked the assets for a name outside their folder: " + name);
    }
  }

  // ---- the cases ----

  static void frameworkCases() {
    add("references: every framework class and member the dex names has a stand-in", () -> {
      List<String> missing = new ArrayList<>();
      int n = 0;
      for (String ref : Files.readAllLines(refsFile.toPath(), StandardCharsets.UTF_8)) {
        ref = ref.trim();
        if (ref.isEmpty()) continue;
        n++;
        if (!References.resolves(ref)) missing.add(ref);
      }
      check(n > 0, "the reference list is empty");
      check(missing.isEmpty(), "no stand-in for " + missing);
    });
  }

  static void lifecycleCases() {
    for (int level : LEVELS) {
      add("onCreate on API " + level + ": one WebView, locked-down settings, the package's client, the start page", () -> {
        Activity a = launch(level);
        WebView w = web();
        check(w.context == a, "the WebView is made with the activity as its context");
        check(a.content() == w, "the activity shows the WebView");
        eq(CLIENT, w.client().getClass().getName(), "WebView client");
        Map<String, Boolean> want = new TreeMap<>();
        want.put("setJavaScriptEnabled", true);
        want.put("setDomStorageEnabled", true);
        want.put("setMediaPlaybackRequiresUserGesture", false);
        want.put("setAllowFileAccess", false);
        want.put("setAllowContentAccess", false);
        eq(want, w.getSettings().values, "WebView settings");
        eq(Arrays.asList(START), w.loaded, "pages loaded");
        eq(0, Device.calls("Activity.startActivity").size(), "apps opened at start");
        check(!a.isFinishing(), "the activity stays");
      });
    }

    add("focus: each return of focus asks again for immersive full screen; losing it asks nothing", () -> {
      Activity a = launch(30);
      View decor = a.getWindow().getDecorView();
      for (int round = 0; round < 2; round++) {
        int before = Device.calls("DecorView.setSystemUiVisibility").size();
        a.onWindowFocusChanged(true);
        eq(before + 1, Device.calls("DecorView.setSystemUiVisibility").size(), "flags asked on focus, round " + round);
        int flags = decor.getSystemUiVisibility();
        // HIDE_NAVIGATION, FULLSCREEN, IMMERSIVE_STICKY, LAYOUT_STABLE, LAYOUT_HIDE_NAVIGATION, LAYOUT_FULLSCREEN
        for (int bit : new int[] {0x2, 0x4, 0x1000, 0x100, 0x200, 0x400}) {
          check((flags & bit) == bit, "system UI flag 0x" + Integer.toHexString(bit) + " set (got 0x" + Integer.toHexString(flags) + ")");
        }
        check((flags & 0x800) == 0, "IMMERSIVE (non-sticky) not set: a swipe must not leave the bars up");
        a.onWindowFocusChanged(false);
        eq(before + 1, Device.calls("DecorView.setSystemUiVisibility").size(), "no flags asked on losing focus");
      }
      eq(4, Device.calls("Activity.onWindowFocusChanged").size(), "super.onWindowFocusChanged each time");
    });

    add("pause and resume: the page's timers and media stop in the background and come back, no reload", () -> {
      Activity a = launch(29);
      WebView w = web();
      for (int round = 0; round < 3; round++) {
        int pauses = Device.calls("WebView.onPause").size();
        int timerPauses = Device.calls("WebView.pauseTimers").size();
        a.performPause();
        eq(pauses + 1, Device.calls("WebView.onPause").size(), "WebView.onPause in onPause");
        eq(timerPauses + 1, Device.calls("WebView.pauseTimers").size(), "pauseTimers in onPause");
        int resumes = Device.calls("WebView.onResume").size();
        int timerResumes = Device.calls("WebView.resumeTimers").size();
        a.performResume();
        eq(resumes + 1, Device.calls("WebView.onResume").size(), "WebView.onResume in onResume");
        eq(timerResumes + 1, Device.calls("WebView.resumeTimers").size(), "resumeTimers in onResume");
      }
      eq(Arrays.asList(START), w.loaded, "pages loaded");
      a.performPause();
      a.performDestroy();
      check(w.isDestroyed(), "the WebView is destroyed with the activity");
    });

    add("destroy before the WebView exists: no crash", () -> {
      Device.reset(24);
      Activity a = (Activity) Class.forName(MAIN).getDeclaredConstructor().newInstance();
      a.performDestroy();
    });
  }

  static void backCases() {
    for (int level : LEVELS) {
      add("back on API " + level + ": reaches the game as its Escape key, the activity stays", () -> {
        Activity a = launch(level);
        WebView w = web();
        Phone.back(a);
        check(!a.isFinishing(), "back does not close the game (path: " + (Phone.backGoesToCallbacks() ? "OnBackInvokedCallback" : "onBackPressed") + ")");
        eq(1, w.scripts.size(), "scripts run on back");
        String s = w.scripts.get(0);
        check(s.contains("window.dispatchEvent(new KeyboardEvent('keydown'"), "back dispatches a keydown on window: " + s);
        check(s.contains("key:'Escape'") && s.contains("keyCode:27"), "the key is Escape: " + s);
        Phone.back(a);
        eq(2, w.scripts.size(), "every back press reaches the game");
      });
    }
  }

  /** The configuration changes a player or the phone makes, as ActivityInfo.CONFIG_* bits. */
  static final Object[][] CONFIG_CHANGES = {
    {"turning the phone", 0x80 | 0x400 | 0x100},
    {"folding or resizing the window", 0x400 | 0x800 | 0x100},
    {"a keyboard attached", 0x10 | 0x20 | 0x40},
    {"dark mode", 0x200},
    {"display size (density)", 0x1000},
    {"font size", 0x40000000},
    {"bold text", 0x10000000},
    {"language", 0x4 | 0x2000},
    {"another country's SIM", 0x1 | 0x2},
  };

  static void configurationCases() {
    int declared = Integer.getInteger("heptad.configChanges", 0);
    for (Object[] row : CONFIG_CHANGES) {
      String name = (String) row[0];
      int bits = (Integer) row[1];
      boolean kept = (bits & ~declared) == 0;
      add("configuration change, " + name + (kept ? ": the activity and its page stay" : ": not declared, restarts cleanly"), () -> {
        Activity a = launch(34);
        WebView w = web();
        Activity after = Phone.configurationChange(a, bits);
        if (kept) {
          check(after == a, "the same activity");
          eq(1, Device.webViews.size(), "WebViews made");
          eq(Arrays.asList(START), w.loaded, "pages loaded");
          check(!w.isDestroyed(), "the WebView is kept");
        } else {
          check(after != a, "a new activity");
          check(w.isDestroyed(), "the old WebView is destroyed");
          eq(2, Device.webViews.size(), "WebViews made");
          eq(Arrays.asList(START), Device.webViews.get(1).loaded, "the new WebView's pages");
          System.out.println("note: " + name + " restarts the activity (not in android:configChanges)");
        }
      });
    }
  }

  static void assetCases() throws IOException {
    File assets = new File(apkDir, "assets");
    List<String> names = new ArrayList<>();
    try (var walk = Files.walk(assets.toPath())) {
      walk.filter(Files::isRegularFile).forEach(p -> names.add(assets.toPath().relativize(p).toString().replace(File.separatorChar, '/')));
    }
    names.sort(null);
    add("assets: the package has the page, its script and its module", () -> {
      for (String n : new String[] {"index.html", "heptad.js", "heptad.wasm"}) check(names.contains(n), "asset " + n);
    });
    // What the page cannot work without, whatever the shared table says.
    Map<String, String> fixed = new HashMap<>();
    fixed.put("index.html", "text/html utf-8");
    fixed.put("heptad.js", "text/javascript utf-8");
    fixed.put("heptad.wasm", "application/wasm null");
    for (String name : names) {
      add("asset " + name + ": exact bytes, type and charset", () -> {
        launch(24);
        String[] want = null;
        for (Map.Entry<String, String[]> e : mime.entrySet()) {
          if (name.endsWith(e.getKey())) want = e.getValue();
        }
        check(want != null, "the MIME table has a type for " + name);
        WebResourceResponse r = intercept(ORIGIN + "/" + name);
        check(r != null, "answered from the package, not the network");
        eq(200, r.getStatusCode(), "status");
        eq(want[0], r.getMimeType(), "MIME type");
        eq(want[1], r.getEncoding(), "charset");
        if (fixed.containsKey(name)) eq(fixed.get(name), r.getMimeType() + " " + r.getEncoding(), "type the page needs");
        check(Arrays.equals(Files.readAllBytes(new File(assets, name).toPath()), read(r.getData())), "bytes of " + name);
        eq(Arrays.asList("AssetManager.open " + name), Device.calls("AssetManager.open "), "assets asked");
      });
    }
    String[][] pageForms = {
      {"/", "index.html"}, {"", "index.html"}, {"/index.html?v=2", "index.html"}, {"/index.html#top", "index.html"},
      {"/?utm=x#y", "index.html"}, {"/heptad%2Ejs", "heptad.js"},
    };
    for (String[] f : pageForms) {
      add("address " + ORIGIN + f[0] + ": serves " + f[1], () -> {
        launch(24);
        WebResourceResponse r = intercept(ORIGIN + f[0]);
        check(r != null, "answered from the package");
        eq(200, r.getStatusCode(), "status");
        check(Arrays.equals(Files.readAllBytes(new File(assets, f[1]).toPath()), read(r.getData())), "bytes of " + f[1]);
      });
    }
  }

  /** Addresses of the page's own origin that are not a file of the package: a plain 404, never the network. */
  static final String[] NOT_FOUND = {
    "/missing.js", "/nothing/", "/assets/index.html", "/index.html/",
    // climbing out of the folder, in every spelling
    "/../AndroidManifest.xml", "/../../AndroidManifest.xml", "/x/../../AndroidManifest.xml",
    "/%2e%2e/AndroidManifest.xml", "/%2E%2E/classes.dex", "/.%2e/AndroidManifest.xml", "/%2e./AndroidManifest.xml",
    "/..%2fAndroidManifest.xml", "/..%2FAndroidManifest.xml", "/%2e%2e%2fAndroidManifest.xml", "/x%2f..%2f..%2fclasses.dex",
    "/..\\AndroidManifest.xml", "/%5c..%5cAndroidManifest.xml", "/..%5cclasses.dex", "/x\\..\\..\\classes.dex",
    "//AndroidManifest.xml", "///etc/passwd", "/%2fetc/passwd", "/%2Fetc%2Fpasswd", "/\\etc\\passwd",
    "/etc/passwd", "/proc/self/environ", "/data/data/com.korvan.heptad/shared_prefs/prefs.xml",
    "/index.html%00.png", "/%00", "/%252e%252e/AndroidManifest.xml", "/%c0%ae%c0%ae/AndroidManifest.xml",
    "/..", "/.%2E", "/%2e%2e",
  };

  static void notFoundCases() {
    for (String path : NOT_FOUND) {
      add("404 for " + path, () -> {
        launch(24);
        WebResourceResponse r = intercept(ORIGIN + path);
        check(r != null, "answered by the package (a null would send it to the network)");
        eq(404, r.getStatusCode(), "status");
        eq("Not Found", r.getReasonPhrase(), "reason");
        eq("text/plain", r.getMimeType(), "MIME type");
        eq(0, read(r.getData()).length, "body length");
        noEscapingAssetNames();
      });
    }
  }

  /** Requests the page's origin does not answer: left to the WebView (null). */
  static final String[] NOT_OWN = {
    "https://example.com/index.html", "http://appassets.androidplatform.net/index.html",
    "https://appassets.androidplatform.net:8443/index.html", "https://appassets.androidplatform.net.example.com/index.html",
    "https://example.com/appassets.androidplatform.net/index.html", "https://example.com/?u=https://appassets.androidplatform.net/",
    "wss://appassets.androidplatform.net/", "blob:https://appassets.androidplatform.net/0b3c", "data:text/html,hi",
    "file:///android_asset/index.html", "content://com.korvan.heptad/x", "javascript:alert(1)",
    "market://details?id=com.korvan.heptad", "intent://x#Intent;scheme=https;end", "index.html", "//appassets.androidplatform.net/index.html",
  };

  static void otherOriginCases() {
    for (String url : NOT_OWN) {
      add("request " + url + ": not the package's, left to the WebView", () -> {
        launch(24);
        check(intercept(url) == null, "no answer of the package's");
        eq(0, Device.calls("AssetManager.open").size(), "assets asked");
      });
    }
  }

  /**
   * Navigations: the URL, the apps on the phone, who must open it ("-" for nobody; "webview"
   * for the page's own addresses, which load in place).
   */
  static final Object[][] NAVIGATIONS = {
    {START, new Apps.App[] {Apps.BROWSER}, "webview"},
    {ORIGIN + "/", new Apps.App[] {Apps.BROWSER}, "webview"},
    {ORIGIN + "/index.html?retry=1#x", new Apps.App[] {}, "webview"},
    {"https://example.com/privacy", new Apps.App[] {Apps.BROWSER}, "browser"},
    {"https://example.com/privacy", new Apps.App[] {}, "-"},
    {"http://example.com/", new Apps.App[] {Apps.BROWSER, Apps.STORE}, "browser"},
    {"http://appassets.androidplatform.net/index.html", new Apps.App[] {Apps.BROWSER}, "browser"},
    {"https://appassets.androidplatform.net:8443/", new Apps.App[] {Apps.BROWSER}, "browser"},
    {"https://play.google.com/store/apps/details?id=com.korvan.heptad", new Apps.App[] {Apps.STORE_WEB, Apps.BROWSER}, "store-web"},
    {"market://details?id=com.korvan.heptad", new Apps.App[] {Apps.BROWSER, Apps.STORE}, "store"},
    // No store app: nothing answers market: today (the link does nothing, logged).
    {"market://details?id=com.korvan.heptad", new Apps.App[] {Apps.BROWSER}, "-"},
    {"intent://scan/#Intent;scheme=zxing;package=com.example.evil;end", new Apps.App[] {Apps.BROWSER}, "-"},
    {"javascript:alert(document.cookie)", new Apps.App[] {Apps.BROWSER}, "-"},
    {"file:///data/data/com.korvan.heptad/shared_prefs/prefs.xml", new Apps.App[] {Apps.BROWSER}, "-"},
    {"file:///android_asset/index.html", new Apps.App[] {}, "-"},
    {"data:text/html,<script>alert(1)</script>", new Apps.App[] {Apps.BROWSER}, "-"},
    {"mailto:support@example.com", new Apps.App[] {Apps.MAIL_PRIVATE}, "-"},
  };

  static void navigationCases() {
    for (Object[] row : NAVIGATIONS) {
      String url = (String) row[0];
      Apps.App[] apps = (Apps.App[]) row[1];
      String opener = (String) row[2];
      List<String> appNames = new ArrayList<>();
      for (Apps.App app : apps) appNames.add(app.name);
      add("navigate to " + url + " with " + appNames + ": " + (opener.equals("-") ? "nobody opens it" : opener), () -> {
        launch(24, apps);
        WebView w = web();
        boolean overridden = navigate(url);
        List<String> starts = Device.calls("Activity.startActivity");
        if (opener.equals("webview")) {
          check(!overridden, "the page's own address loads in the WebView");
          eq(0, starts.size(), "apps asked");
          return;
        }
        check(overridden, "the WebView does not load it");
        eq(Arrays.asList(START), w.loaded, "pages loaded in the WebView");
        eq(0, w.scripts.size(), "scripts run in the page");
        eq(1, starts.size(), "apps asked");
        eq("Activity.startActivity Intent{android.intent.action.VIEW " + url + " [android.intent.category.BROWSABLE]}", starts.get(0), "the intent");
        List<String> opened = Device.calls("opened by ");
        if (opener.equals("-")) {
          eq(0, opened.size(), "opened");
          eq(Arrays.asList("Log.w Heptad: no app opens the link"), Device.calls("Log."), "log");
        } else {
          eq(Arrays.asList("opened by " + opener + " " + url), opened, "opened");
          eq(0, Device.calls("Log.").size(), "log lines");
        }
      });
    }
  }

  static String arg(String[] args, String name) {
    for (int i = 0; i + 1 < args.length; i++) if (args[i].equals(name)) return args[i + 1];
    return null;
  }

  public static void main(String[] args) throws Exception {
    apkDir = new File(arg(args, "--apk"));
    refsFile = new File(arg(args, "--refs"));
    String only = arg(args, "--only");
    for (String line : Files.readAllLines(new File(arg(args, "--mime")).toPath(), StandardCharsets.UTF_8)) {
      if (line.startsWith("#")) continue;
      String[] f = line.split("\t");
      if (f.length < 3) continue;
      mime.put(f[0], new String[] {f[1], f[2].equals("-") ? null : f[2]});
    }
    Device.assets = new File(apkDir, "assets");
    Device.targetSdk = Integer.getInteger("heptad.targetSdk", 24);
    Device.configChanges = Integer.getInteger("heptad.configChanges", 0);
    String optIn = System.getProperty("heptad.backOptIn", "");
    Device.backCallbackOptIn = optIn.isEmpty() ? null : Boolean.valueOf(optIn);

    frameworkCases();
    lifecycleCases();
    backCases();
    configurationCases();
    assetCases();
    notFoundCases();
    otherOriginCases();
    navigationCases();

    int passed = 0, failed = 0;
    for (Case c : cases) {
      if (only != null && !c.name.startsWith(only)) continue;
      try {
        c.body.run();
        passed++;
      } catch (Throwable t) {
        failed++;
        System.out.println("FAIL " + c.name + ": " + t);
        for (StackTraceElement e : t.getStackTrace()) {
          if (e.getClassName().startsWith("heptad.jvm")) break;
          System.out.println("    at " + e);
        }
        System.out.println("  calls: " + Device.calls());
      }
    }
    System.out.println("jvm activity run: " + passed + " passed, " + failed + " failed");
    System.exit(failed == 0 && passed > 0 ? 0 : 1);
  }
}
