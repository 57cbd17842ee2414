package heptad.jvm;

import android.app.Activity;
import android.net.Uri;
import android.util.AndroidRuntimeException;
import android.view.DisplayCutout;
import android.view.View;
import android.view.ViewGroup;
import android.view.WindowInsets;
import android.webkit.RenderProcessGoneDetail;
import android.webkit.WebResourceRequest;
import android.webkit.WebResourceResponse;
import android.webkit.WebView;
import android.widget.TextView;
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
    final Map<String, String> headers = new HashMap<>();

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
      return headers;
    }
  }

  static WebResourceResponse intercept(String url) {
    return intercept(new Request(url, false));
  }

  static WebResourceResponse intercept(Request r) {
    WebView w = web();
    return w.client().shouldInterceptRequest(w, r);
  }

  /** The build tag the assets' ETag carries, quoted as an entity tag. */
  static String etag() {
    return "\"" + System.getProperty("heptad.buildTag", "") + "\"";
  }

  /** The page tells the activity it has drawn its first frame (window.HeptadAndroid.started()). */
  static void pageStarted(WebView w) throws Exception {
    w.pageCall("HeptadAndroid", "started");
  }

  /** The window's insets reach the WebView (the system dispatching them after a layout). */
  static void insets(WebView w, int left, int top, int right, int bottom, DisplayCutout cutout) {
    w.dispatchApplyWindowInsets(new WindowInsets(left, top, right, bottom, cutout));
  }

  static final String ESCAPE = "window.dispatchEvent(new KeyboardEvent('keydown',{key:'Escape',code:'Escape',keyCode:27,which:27,bubbles:true,cancelable:true}));";
  static final String INSETS = "(function(p){var r=window.devicePixelRatio||1,s=document.documentElement.style,n=['top','right','bottom','left'];for(var i=0;i<4;i++)s.setProperty('--heptad-inset-'+n[i],p[i]/r+'px');window.dispatchEvent(new Event('resize'));})([";

  /** The insets the scripts sent to the page, as "top,right,bottom,left", oldest first. */
  static List<String> insetsSent(WebView w) {
    List<String> out = new ArrayList<>();
    for (String s : w.scripts) {
      if (s.startsWith(INSETS)) {
        check(s.endsWith("]);"), "the insets script ends its call: " + s);
        out.add(s.substring(INSETS.length(), s.length() - 3));
      }
    }
    return out;
  }

  static List<String> escapes(WebView w) {
    List<String> out = new ArrayList<>();
    for (String s : w.scripts) if (s.equals(ESCAPE)) out.add(s);
    return out;
  }

  /** The settings, client and page interfaces every WebView of the activity gets. */
  static void checkMadeLikeTheFirst(Activity a, WebView w) {
    check(w.context == a, "the WebView is made with the activity as its context");
    check(a.content() == w, "the activity shows the WebView");
    check(a.getWindow().contentFrame().getChildCount() == 1 && a.getWindow().contentFrame().getChildAt(0) == w, "the window holds only the WebView");
    eq(CLIENT, w.client().getClass().getName(), "WebView client");
    Map<String, Boolean> want = new TreeMap<>();
    want.put("setJavaScriptEnabled", true);
    want.put("setDomStorageEnabled", true);
    want.put("setMediaPlaybackRequiresUserGesture", false);
    want.put("setAllowFileAccess", false);
    want.put("setAllowContentAccess", false);
    eq(want, w.getSettings().values, "WebView settings");
    eq("[HeptadLinks, HeptadAndroid]", w.interfaces.keySet().toString(), "JavaScript interfaces");
    eq("com.korvan.heptad.PageLinks", w.interfaces.get("HeptadLinks").getClass().getName(), "window.HeptadLinks");
    eq("com.korvan.heptad.PageBridge", w.interfaces.get("HeptadAndroid").getClass().getName(), "window.HeptadAndroid");
    check(w.insetsListener() != null && w.insetsListener().getClass().getName().equals("com.korvan.heptad.InsetsListener"), "the WebView hears the window's insets");
    eq(Arrays.asList(START), w.loaded, "pages loaded");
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
        checkMadeLikeTheFirst(a, w);
        eq(1, Device.calls("WebView.requestApplyInsets").size(), "insets asked for the new WebView");
        eq(0, Device.calls("Activity.startActivity").size(), "apps opened at start");
        eq(0, w.scripts.size(), "scripts before the page runs");
        check(!a.isFinishing(), "the activity stays");
        // The back callback: registered once, at the default priority, exactly where it exists.
        List<String> registered = Device.calls("OnBackInvokedDispatcher.register");
        eq(level >= 33 ? Arrays.asList("OnBackInvokedDispatcher.register 0") : Arrays.asList(), registered, "back callbacks registered");
        eq(level >= 33 ? 1 : 0, Device.calls("Activity.getOnBackInvokedDispatcher").size(), "back dispatcher asked");
        if (level >= 33) eq("com.korvan.heptad.BackCallback", a.backDispatcher().top().getClass().getName(), "the top back callback");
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
      String path = level >= 33 ? "the registered callback" : "onBackPressed";
      add("back on API " + level + " before the page has started, through " + path + ": leaves the app, nothing sent to the page", () -> {
        Activity a = launch(level);
        WebView w = web();
        eq(level >= 33, Phone.backGoesToCallbacks(), "the system sends back to the callbacks");
        Phone.back(a);
        eq(Arrays.asList("system back: " + (level >= 33 ? "callback com.korvan.heptad.BackCallback" : "onBackPressed")), Device.calls("system back"), "back's path");
        check(a.isFinishing(), "back finishes the activity while the page has not started");
        eq(0, w.scripts.size(), "scripts run on back");
      });
      add("back on API " + level + " after the page has started, through " + path + ": the game's Escape key, the activity stays", () -> {
        Activity a = launch(level);
        WebView w = web();
        pageStarted(w);
        Phone.back(a);
        eq(Arrays.asList("system back: " + (level >= 33 ? "callback com.korvan.heptad.BackCallback" : "onBackPressed")), Device.calls("system back"), "back's path");
        check(!a.isFinishing(), "back does not close the game");
        eq(1, escapes(w).size(), "Escape sent on back");
        Phone.back(a);
        eq(2, escapes(w).size(), "every back press reaches the game");
        check(!a.isFinishing(), "the activity stays");
      });
    }
  }

  static void bridgeCases() {
    add("page bridge: the activity's page interfaces are only the methods marked for JavaScript", () -> {
      eq("[com.korvan.heptad.PageBridge.keepScreenOn, com.korvan.heptad.PageBridge.started, com.korvan.heptad.PageLinks.open]",
          Device.jsMethods.toString(), "methods marked @JavascriptInterface (runtime)");
    });
    for (int level : new int[] {24, 36}) {
      add("keep screen on (API " + level + "): keepScreenOn(true/false) sets and clears FLAG_KEEP_SCREEN_ON on the main thread", () -> {
        Activity a = launch(level);
        WebView w = web();
        eq(0, a.getWindow().flags() & 0x80, "screen flag at start");
        w.pageCall("HeptadAndroid", "keepScreenOn", true);
        eq(0x80, a.getWindow().flags() & 0x80, "screen flag after keepScreenOn(true)");
        eq(Arrays.asList("Activity.runOnUiThread (posted)"), Device.calls("Activity.runOnUiThread"), "handed to the main thread");
        w.pageCall("HeptadAndroid", "keepScreenOn", true);
        eq(0x80, a.getWindow().flags() & 0x80, "screen flag after a second keepScreenOn(true)");
        w.pageCall("HeptadAndroid", "keepScreenOn", false);
        eq(0, a.getWindow().flags() & 0x80, "screen flag after keepScreenOn(false)");
        eq(Arrays.asList("Window.addFlags 0x80", "Window.addFlags 0x80", "Window.clearFlags 0x80"), Device.calls("Window."), "window flag calls");
        eq(0, a.getWindow().flags() & ~0x80, "no other window flag touched");
        eq(0, w.scripts.size(), "scripts run");
      });
    }
    add("page started: handed to the main thread, sends the insets again, and nothing else", () -> {
      Activity a = launch(30);
      WebView w = web();
      insets(w, 0, 80, 0, 40, null);
      eq(Arrays.asList("80,0,40,0"), insetsSent(w), "insets sent before the page started");
      pageStarted(w);
      eq(Arrays.asList("80,0,40,0", "80,0,40,0"), insetsSent(w), "insets sent again on started()");
      eq(Arrays.asList("Activity.runOnUiThread (posted)"), Device.calls("Activity.runOnUiThread"), "handed to the main thread");
      check(!a.isFinishing(), "the activity stays");
    });
  }

  /** Insets: system bars (left, top, right, bottom), the cutout's safe insets or null, the API level, what the page gets (top,right,bottom,left). */
  static final Object[][] INSETS_CASES = {
    {new int[] {0, 63, 0, 126}, null, 29, "63,0,126,0"},
    {new int[] {0, 63, 0, 126}, new int[] {0, 132, 0, 0}, 29, "132,0,126,0"},
    {new int[] {0, 140, 0, 126}, new int[] {0, 132, 0, 0}, 34, "140,0,126,0"},
    {new int[] {0, 24, 48, 0}, new int[] {90, 0, 0, 30}, 36, "24,48,30,90"},
    {new int[] {10, 20, 30, 40}, new int[] {40, 30, 20, 10}, 28, "30,30,40,40"},
    {new int[] {0, 63, 0, 126}, new int[] {0, 132, 0, 0}, 27, "63,0,126,0"},
    {new int[] {0, 63, 0, 126}, new int[] {0, 132, 0, 0}, 24, "63,0,126,0"},
    {new int[] {0, 0, 0, 0}, null, 33, "0,0,0,0"},
  };

  static void insetsCases() {
    for (Object[] row : INSETS_CASES) {
      int[] bars = (int[]) row[0];
      int[] cut = (int[]) row[1];
      int level = (Integer) row[2];
      String want = (String) row[3];
      add("insets on API " + level + ": bars " + Arrays.toString(bars) + (cut == null ? "" : ", cutout " + Arrays.toString(cut)) + " reach the page as " + want + " px, again on started()", () -> {
        launch(level);
        WebView w = web();
        insets(w, bars[0], bars[1], bars[2], bars[3], cut == null ? null : new DisplayCutout(cut[0], cut[1], cut[2], cut[3]));
        eq(Arrays.asList(want), insetsSent(w), "insets sent");
        eq(1, Device.calls("WebView.onApplyWindowInsets").size(), "the WebView still applies the insets itself");
        eq(level >= 28 ? 1 : 0, Device.calls("WindowInsets.getDisplayCutout").size(), "cutout asked (only where it exists)");
        pageStarted(w);
        eq(Arrays.asList(want, want), insetsSent(w), "insets sent again on started()");
      });
    }
    add("insets change: each change reaches the page, the latest again on started()", () -> {
      launch(34);
      WebView w = web();
      insets(w, 0, 63, 0, 126, null);
      insets(w, 126, 0, 0, 0, new DisplayCutout(132, 0, 0, 0));
      pageStarted(w);
      eq(Arrays.asList("63,0,126,0", "0,0,0,132", "0,0,0,132"), insetsSent(w), "insets sent");
    });
  }

  static final String NO_WEBVIEW = "Heptad needs Android System WebView. Install or update it from the store, then open Heptad again.";

  static void noWebViewCases() {
    for (int level : new int[] {24, 33, 36}) {
      add("no WebView on API " + level + ": the constructor throws, a plain message instead, everything afterwards safe", () -> {
        Device.reset(level);
        Device.webViewFailure = new AndroidRuntimeException("android.webkit.WebViewFactory$MissingWebViewPackageException: Failed to load WebView provider: No WebView installed");
        @SuppressWarnings("unchecked")
        Activity a = Phone.launch((Class<? extends Activity>) Class.forName(MAIN));
        eq(0, Device.webViews.size(), "WebViews made");
        check(a.content() instanceof TextView, "the activity shows a text: " + a.content());
        TextView t = (TextView) a.content();
        eq(NO_WEBVIEW, t.getText().toString(), "the message");
        eq(0x11, t.getGravity(), "centred");
        eq(1, a.getWindow().contentFrame().getChildCount(), "views in the window");
        List<String> logged = Device.calls("Log.e Heptad: no WebView to play in");
        eq(1, logged.size(), "logged once");
        check(logged.get(0).contains("No WebView installed"), "the log names the cause: " + logged);
        a.onWindowFocusChanged(true);
        a.onWindowFocusChanged(false);
        a.performPause();
        a.performResume();
        Phone.configurationChange(a, 0x200);
        check(!a.isFinishing(), "the activity stays until the player leaves");
        Phone.back(a);
        check(a.isFinishing(), "back leaves");
        a.performPause();
        a.performDestroy();
        eq(Arrays.asList("WebView.<init>"), Device.calls("WebView."), "WebView calls (the one that threw)");
      });
    }
  }

  static RenderProcessGoneDetail gone(boolean crashed) {
    return new RenderProcessGoneDetail() {
      @Override
      public boolean didCrash() {
        return crashed;
      }

      @Override
      public int rendererPriorityAtExit() {
        return 0;
      }
    };
  }

  static void rendererCases() {
    for (Object[] row : new Object[][] {{26, true, true}, {29, false, true}, {36, false, false}, {36, true, true}}) {
      int level = (Integer) row[0];
      boolean crashed = (Boolean) row[1];
      boolean wasStarted = (Boolean) row[2];
      add("renderer " + (crashed ? "crashed" : "killed") + " on API " + level + (wasStarted ? " while playing" : " while loading") + ": a new WebView like the first at the start page, the old one removed and destroyed", () -> {
        Activity a = launch(level);
        WebView old = web();
        insets(old, 0, 63, 0, 126, null);
        if (wasStarted) pageStarted(old);
        old.pageCall("HeptadAndroid", "keepScreenOn", true);
        old.loseRenderer();
        boolean handled = old.client().onRenderProcessGone(old, gone(crashed));
        check(handled, "onRenderProcessGone returns true (false would end the app)");
        check(old.isDestroyed(), "the old WebView is destroyed");
        check(old.getParent() == null, "the old WebView is out of the window");
        eq(2, Device.webViews.size(), "WebViews made");
        WebView w = Device.webViews.get(1);
        checkMadeLikeTheFirst(a, w);
        eq(0, a.getWindow().flags() & 0x80, "the screen may sleep until the new page asks");
        eq(2, Device.calls("WebView.requestApplyInsets").size(), "insets asked for the new WebView");
        // Not started yet: back leaves; once started it is Escape again, with the insets.
        Phone.back(a);
        check(a.isFinishing(), "back before the new page has started leaves");
        pageStarted(w);
        eq(Arrays.asList("63,0,126,0"), insetsSent(w), "the new page gets the kept insets on started()");
        int before = w.scripts.size();
        check(escapes(w).isEmpty(), "no Escape yet");
        Phone.back(a);
        eq(before + 1, w.scripts.size(), "back is Escape for the new page");
        old.client().onRenderProcessGone(old, gone(crashed));
        eq(2, Device.webViews.size(), "WebViews made after a second report for the old WebView");
        check(!w.isDestroyed() && a.content() == w, "the new WebView stays");
        a.performPause();
        a.performDestroy();
        check(w.isDestroyed(), "the new WebView is destroyed with the activity");
      });
    }
    add("renderer gone in the background: the new WebView waits paused like the old one", () -> {
      Activity a = launch(33);
      WebView old = web();
      a.performPause();
      old.loseRenderer();
      check(old.client().onRenderProcessGone(old, gone(false)), "handled");
      WebView w = Device.webViews.get(1);
      eq(2, Device.calls("WebView.onPause").size(), "WebView.onPause calls (the old one's, then the new one's)");
      a.performResume();
      check(!w.isDestroyed(), "the new WebView lives");
      eq(Arrays.asList(START), w.loaded, "the new WebView's pages");
    });
    add("renderer gone and no WebView to make: the plain message, no crash", () -> {
      Activity a = launch(29);
      WebView old = web();
      old.loseRenderer();
      Device.webViewFailure = new AndroidRuntimeException("Failed to load WebView provider: WebView is being updated");
      check(old.client().onRenderProcessGone(old, gone(true)), "handled");
      check(old.isDestroyed(), "the old WebView is destroyed");
      check(a.content() instanceof TextView, "the message is shown: " + a.content());
      Phone.back(a);
      check(a.isFinishing(), "back leaves");
      a.performPause();
      a.performDestroy();
    });
  }

  /** The configuration changes a player or the phone makes, as ActivityInfo.CONFIG_* bits. */
  static final Object[][] CONFIG_CHANGES = {
    {"turning the phone", 0x80 | 0x400 | 0x100, true},
    {"folding or resizing the window", 0x400 | 0x800 | 0x100, true},
    {"a keyboard attached", 0x10 | 0x20 | 0x40, true},
    {"the keyboard slid out", 0x20, true},
    {"dark mode (uiMode)", 0x200, true},
    {"display size (density)", 0x1000, true},
    {"font size (fontScale)", 0x40000000, true},
    {"bold text (fontWeightAdjustment)", 0x10000000, true},
    {"language (locale)", 0x4, true},
    {"a right-to-left language (locale, layoutDirection)", 0x4 | 0x2000, true},
    // Not a player's change, and not declared: the system makes the activity again.
    {"another country's SIM (mcc, mnc)", 0x1 | 0x2, false},
  };

  static void configurationCases() {
    int declared = Integer.getInteger("heptad.configChanges", 0);
    for (Object[] row : CONFIG_CHANGES) {
      String name = (String) row[0];
      int bits = (Integer) row[1];
      boolean kept = (Boolean) row[2];
      add("configuration change, " + name + (kept ? ": the activity and its page stay" : ": not declared, restarts cleanly"), () -> {
        eq(kept, (bits & ~declared) == 0, "the manifest's configChanges (0x" + Integer.toHexString(declared) + ") declares 0x" + Integer.toHexString(bits));
        Activity a = launch(34);
        WebView w = web();
        Activity after = Phone.configurationChange(a, bits);
        if (kept) {
          check(after == a, "the same activity");
          eq(Arrays.asList("Activity.onConfigurationChanged 0x" + Integer.toHexString(bits)), Device.calls("Activity.onConfigurationChanged"), "told of the change");
          eq(1, Device.webViews.size(), "WebViews made");
          eq(Arrays.asList(START), w.loaded, "pages loaded");
          check(!w.isDestroyed(), "the WebView is kept");
        } else {
          check(after != a, "a new activity");
          check(w.isDestroyed(), "the old WebView is destroyed");
          eq(2, Device.webViews.size(), "WebViews made");
          eq(Arrays.asList(START), Device.webViews.get(1).loaded, "the new WebView's pages");
        }
      });
    }
  }

  static String[] mimeOf(String name) {
    String[] want = null;
    for (Map.Entry<String, String[]> e : mime.entrySet()) {
      if (name.endsWith(e.getKey())) want = e.getValue();
    }
    check(want != null, "the MIME table has a type for " + name);
    return want;
  }

  static void assetCases() throws IOException {
    add("assets: the build tag the answers carry is the build's", () -> {
      check(etag().matches("\"[0-9a-f]{16}\""), "a 16-hex build tag: " + etag());
    });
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
        String[] want = mimeOf(name);
        WebResourceResponse r = intercept(ORIGIN + "/" + name);
        check(r != null, "answered from the package, not the network");
        eq(200, r.getStatusCode(), "status");
        eq(want[0], r.getMimeType(), "MIME type");
        eq(want[1], r.getEncoding(), "charset");
        if (fixed.containsKey(name)) eq(fixed.get(name), r.getMimeType() + " " + r.getEncoding(), "type the page needs");
        check(Arrays.equals(Files.readAllBytes(new File(assets, name).toPath()), read(r.getData())), "bytes of " + name);
        eq(Arrays.asList("AssetManager.open " + name), Device.calls("AssetManager.open "), "assets asked");
        eq("{Cache-Control=no-cache, ETag=" + etag() + "}", String.valueOf(r.getResponseHeaders() == null ? null : new TreeMap<>(r.getResponseHeaders())), "cache headers");
      });
      // A WebResourceResponse cannot say 304 (the constructor refuses any 3xx), so a
      // revalidation gets the file in full, with or without this build's tag.
      for (String tag : new String[] {etag(), "\"0123456789abcdef\""}) add("asset " + name + " revalidated with " + (tag.equals(etag()) ? "this" : "another") + " build's tag: the file in full, never a 3xx", () -> {
        launch(24);
        Request q = new Request(ORIGIN + "/" + name, false);
        q.headers.put("If-None-Match", tag);
        WebResourceResponse r = intercept(q);
        check(r != null, "answered from the package, not the network");
        eq(200, r.getStatusCode(), "status");
        eq(etag(), r.getResponseHeaders().get("ETag"), "ETag");
        check(Arrays.equals(Files.readAllBytes(new File(assets, name).toPath()), read(r.getData())), "bytes of " + name);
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

  static final String STORE_PAGE = "https://play.google.com/store/apps/details?id=com.korvan.heptad";

  /**
   * Links leaving the page (navigations, and the page's HeptadLinks.open): the URL, the apps on
   * the phone, who must open it ("webview" for the page's own addresses, which load in place;
   * "-" for nobody though asked; "refused" for a scheme that never leaves the game, with no app
   * asked), and the addresses handed to the apps, in order (none given: just the URL).
   */
  static final Object[][] NAVIGATIONS = {
    {START, new Apps.App[] {Apps.BROWSER}, "webview"},
    {ORIGIN + "/", new Apps.App[] {Apps.BROWSER}, "webview"},
    {ORIGIN + "/index.html?retry=1#x", new Apps.App[] {}, "webview"},
    {"https://example.com/privacy", new Apps.App[] {Apps.BROWSER}, "browser"},
    {"https://example.com/privacy", new Apps.App[] {}, "-"},
    {"http://example.com/", new Apps.App[] {Apps.BROWSER, Apps.STORE}, "browser"},
    {"HTTPS://example.com/Privacy", new Apps.App[] {Apps.BROWSER}, "browser", new String[] {"https://example.com/Privacy"}},
    {"http://appassets.androidplatform.net/index.html", new Apps.App[] {Apps.BROWSER}, "browser"},
    {"https://appassets.androidplatform.net:8443/", new Apps.App[] {Apps.BROWSER}, "browser"},
    {STORE_PAGE, new Apps.App[] {Apps.STORE_WEB, Apps.BROWSER}, "store-web"},
    {"market://details?id=com.korvan.heptad", new Apps.App[] {Apps.BROWSER, Apps.STORE}, "store"},
    {"Market://details?id=com.korvan.heptad", new Apps.App[] {Apps.STORE}, "store", new String[] {"market://details?id=com.korvan.heptad"}},
    // No store app: the store's web page instead.
    {"market://details?id=com.korvan.heptad", new Apps.App[] {Apps.BROWSER}, "browser", new String[] {"market://details?id=com.korvan.heptad", STORE_PAGE}},
    {"market://details?id=com.korvan.heptad&referrer=promo%3Dx", new Apps.App[] {Apps.BROWSER}, "browser",
        new String[] {"market://details?id=com.korvan.heptad&referrer=promo%3Dx", "https://play.google.com/store/apps/details?id=com.korvan.heptad&referrer=promo%3Dx"}},
    {"market://details?id=com.korvan.heptad", new Apps.App[] {}, "-", new String[] {"market://details?id=com.korvan.heptad", STORE_PAGE}},
    // A store link that is not an app's page has no web page to fall back to.
    {"market://search?q=heptad", new Apps.App[] {Apps.BROWSER}, "-"},
    {"intent://scan/#Intent;scheme=zxing;package=com.example.evil;end", new Apps.App[] {Apps.BROWSER}, "refused"},
    {"intent:#Intent;action=android.settings.SETTINGS;end", new Apps.App[] {Apps.BROWSER}, "refused"},
    {"javascript:alert(document.cookie)", new Apps.App[] {Apps.BROWSER}, "refused"},
    {"file:///data/data/com.korvan.heptad/shared_prefs/prefs.xml", new Apps.App[] {Apps.BROWSER}, "refused"},
    {"file:///android_asset/index.html", new Apps.App[] {}, "refused"},
    {"data:text/html,<script>alert(1)</script>", new Apps.App[] {Apps.BROWSER}, "refused"},
    {"content://com.android.contacts/contacts", new Apps.App[] {Apps.BROWSER}, "refused"},
    {"mailto:support@example.com", new Apps.App[] {Apps.MAIL_PRIVATE}, "refused"},
    {"//example.com/privacy", new Apps.App[] {Apps.BROWSER}, "refused"},
  };

  static final String REFUSED = "Log.w Heptad: link refused (only http, https and market addresses leave the game)";

  /** What the apps were asked and who opened the link, for a row of NAVIGATIONS. */
  static void checkLinkLeft(Object[] row) {
    String url = (String) row[0];
    String opener = (String) row[2];
    List<String> tried = row.length > 3 ? Arrays.asList((String[]) row[3]) : opener.equals("refused") ? Arrays.asList() : Arrays.asList(url);
    List<String> starts = Device.calls("Activity.startActivity");
    List<String> want = new ArrayList<>();
    for (String t : tried) want.add("Activity.startActivity Intent{android.intent.action.VIEW " + t + " [android.intent.category.BROWSABLE]}");
    eq(want, starts, "the intents");
    List<String> opened = Device.calls("opened by ");
    if (opener.equals("-") || opener.equals("refused")) {
      eq(0, opened.size(), "opened");
      List<String> logs = new ArrayList<>();
      if (opener.equals("refused")) logs.add(REFUSED);
      for (int i = 0; i < tried.size(); i++) logs.add("Log.w Heptad: no app opens the link");
      eq(logs, Device.calls("Log."), "log");
    } else {
      eq(Arrays.asList("opened by " + opener + " " + tried.get(tried.size() - 1)), opened, "opened");
      List<String> logs = new ArrayList<>();
      for (int i = 0; i + 1 < tried.size(); i++) logs.add("Log.w Heptad: no app opens the link");
      eq(logs, Device.calls("Log."), "log");
    }
  }

  static void navigationCases() {
    for (Object[] row : NAVIGATIONS) {
      String url = (String) row[0];
      Apps.App[] apps = (Apps.App[]) row[1];
      String opener = (String) row[2];
      List<String> appNames = new ArrayList<>();
      for (Apps.App app : apps) appNames.add(app.name);
      String who = opener.equals("-") ? "nobody opens it" : opener.equals("refused") ? "refused, no app asked" : opener;
      add("navigate to " + url + " with " + appNames + ": " + who, () -> {
        launch(24, apps);
        WebView w = web();
        boolean overridden = navigate(url);
        if (opener.equals("webview")) {
          check(!overridden, "the page's own address loads in the WebView");
          eq(0, Device.calls("Activity.startActivity").size(), "apps asked");
          return;
        }
        check(overridden, "the WebView does not load it");
        eq(Arrays.asList(START), w.loaded, "pages loaded in the WebView");
        eq(0, w.scripts.size(), "scripts run in the page");
        checkLinkLeft(row);
      });
      if (opener.equals("webview")) continue;
      add("page link HeptadLinks.open(" + url + ") with " + appNames + ": " + who, () -> {
        launch(36, apps);
        WebView w = web();
        Object answer = w.pageCall("HeptadLinks", "open", url);
        eq(!opener.equals("-") && !opener.equals("refused"), answer, "open's answer (something opened it)");
        eq(Arrays.asList(START), w.loaded, "pages loaded in the WebView");
        eq(0, w.scripts.size(), "scripts run in the page");
        checkLinkLeft(row);
      });
    }
    add("page link HeptadLinks.open(null): false, no app asked", () -> {
      launch(36, Apps.BROWSER);
      eq(false, web().pageCall("HeptadLinks", "open", (Object) null), "open's answer");
      eq(0, Device.calls("Activity.startActivity").size(), "apps asked");
    });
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
    for (String line : Files.readAllLines(new File(arg(args, "--js-methods")).toPath(), StandardCharsets.UTF_8)) {
      if (!line.trim().isEmpty()) Device.jsMethods.add(line.trim());
    }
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
    bridgeCases();
    insetsCases();
    noWebViewCases();
    rendererCases();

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
