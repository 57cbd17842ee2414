# The one activity: a full-screen WebView playing the web build shipped in the package's
# assets. AssetClient answers the page's own origin from the assets and hands every other
# address to the phone; PageBridge (window.HeptadAndroid) hears from the page. Framework
# methods are named on the class that declares them, so the API-level check of the build can
# find each one in its table; a call newer than Android 7 sits behind its own SDK_INT test.
.class public Lcom/korvan/heptad/MainActivity;
.super Landroid/app/Activity;
.source "MainActivity.smali"

.field private web:Landroid/webkit/WebView;
# The game has drawn its first frame: back is its Escape key from then on.
.field private started:Z
.field private resumed:Z
# The latest insets (system bars and display cutout), in device pixels, for every new page.
.field private insetTop:I
.field private insetRight:I
.field private insetBottom:I
.field private insetLeft:I

.method public constructor <init>()V
    .locals 0
    invoke-direct {p0}, Landroid/app/Activity;-><init>()V
    return-void
.end method

.method protected onCreate(Landroid/os/Bundle;)V
    .locals 3
    invoke-super {p0, p1}, Landroid/app/Activity;->onCreate(Landroid/os/Bundle;)V
    invoke-direct {p0}, Lcom/korvan/heptad/MainActivity;->openPage()V

    # Android 13 and later: back comes through a callback (onBackPressed is not called).
    sget v0, Landroid/os/Build$VERSION;->SDK_INT:I
    const/16 v1, 0x21
    if-lt v0, v1, :done
    invoke-virtual {p0}, Landroid/app/Activity;->getOnBackInvokedDispatcher()Landroid/window/OnBackInvokedDispatcher;
    move-result-object v0
    new-instance v1, Lcom/korvan/heptad/BackCallback;
    invoke-direct {v1, p0}, Lcom/korvan/heptad/BackCallback;-><init>(Lcom/korvan/heptad/MainActivity;)V
    # PRIORITY_DEFAULT
    const/4 v2, 0x0
    invoke-interface {v0, v2, v1}, Landroid/window/OnBackInvokedDispatcher;->registerOnBackInvokedCallback(ILandroid/window/OnBackInvokedCallback;)V
    :done
    return-void
.end method

# The WebView and the page, or, when the phone has no usable WebView (none installed, or one
# being updated: the constructor throws), a line saying what is missing instead of a crash.
.method private openPage()V
    .locals 3
    :try_start
    invoke-direct {p0}, Lcom/korvan/heptad/MainActivity;->makeWebView()Landroid/webkit/WebView;
    move-result-object v0
    :try_end
    .catch Ljava/lang/RuntimeException; {:try_start .. :try_end} :missing
    iput-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    return-void

    :missing
    move-exception v0
    const-string v1, "Heptad"
    const-string v2, "no WebView to play in"
    invoke-static {v1, v2, v0}, Landroid/util/Log;->e(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Throwable;)I
    const/4 v0, 0x0
    iput-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    new-instance v0, Landroid/widget/TextView;
    invoke-direct {v0, p0}, Landroid/widget/TextView;-><init>(Landroid/content/Context;)V
    const-string v1, "Heptad needs Android System WebView. Install or update it from the store, then open Heptad again."
    invoke-virtual {v0, v1}, Landroid/widget/TextView;->setText(Ljava/lang/CharSequence;)V
    # CENTER
    const/16 v1, 0x11
    invoke-virtual {v0, v1}, Landroid/widget/TextView;->setGravity(I)V
    const/16 v1, 0x40
    invoke-virtual {v0, v1, v1, v1, v1}, Landroid/view/View;->setPadding(IIII)V
    invoke-virtual {p0, v0}, Landroid/app/Activity;->setContentView(Landroid/view/View;)V
    return-void
.end method

# A WebView with the page's settings, client and bridge, shown and loading the start page.
.method private makeWebView()Landroid/webkit/WebView;
    .locals 3
    new-instance v0, Landroid/webkit/WebView;
    invoke-direct {v0, p0}, Landroid/webkit/WebView;-><init>(Landroid/content/Context;)V

    # JavaScript and localStorage on; music may start without a tap; no file:// or content://
    # reads: everything the page loads comes from its own origin or the network.
    invoke-virtual {v0}, Landroid/webkit/WebView;->getSettings()Landroid/webkit/WebSettings;
    move-result-object v1
    const/4 v2, 0x1
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setJavaScriptEnabled(Z)V
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setDomStorageEnabled(Z)V
    const/4 v2, 0x0
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setMediaPlaybackRequiresUserGesture(Z)V
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setAllowFileAccess(Z)V
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setAllowContentAccess(Z)V

    new-instance v1, Lcom/korvan/heptad/AssetClient;
    invoke-virtual {p0}, Landroid/content/Context;->getAssets()Landroid/content/res/AssetManager;
    move-result-object v2
    invoke-direct {v1, p0, v2}, Lcom/korvan/heptad/AssetClient;-><init>(Landroid/content/Context;Landroid/content/res/AssetManager;)V
    invoke-virtual {v0, v1}, Landroid/webkit/WebView;->setWebViewClient(Landroid/webkit/WebViewClient;)V
    new-instance v1, Lcom/korvan/heptad/PageLinks;
    invoke-direct {v1, p0}, Lcom/korvan/heptad/PageLinks;-><init>(Landroid/content/Context;)V
    const-string v2, "HeptadLinks"
    invoke-virtual {v0, v1, v2}, Landroid/webkit/WebView;->addJavascriptInterface(Ljava/lang/Object;Ljava/lang/String;)V

    new-instance v1, Lcom/korvan/heptad/PageBridge;
    invoke-direct {v1, p0}, Lcom/korvan/heptad/PageBridge;-><init>(Lcom/korvan/heptad/MainActivity;)V
    const-string v2, "HeptadAndroid"
    invoke-virtual {v0, v1, v2}, Landroid/webkit/WebView;->addJavascriptInterface(Ljava/lang/Object;Ljava/lang/String;)V

    # The window reaches under the bars and the cutout (edge to edge): the page is told
    # where they are, since older WebViews give a full-screen page no safe-area insets.
    new-instance v1, Lcom/korvan/heptad/InsetsListener;
    invoke-direct {v1, p0}, Lcom/korvan/heptad/InsetsListener;-><init>(Lcom/korvan/heptad/MainActivity;)V
    invoke-virtual {v0, v1}, Landroid/view/View;->setOnApplyWindowInsetsListener(Landroid/view/View$OnApplyWindowInsetsListener;)V

    invoke-virtual {p0, v0}, Landroid/app/Activity;->setContentView(Landroid/view/View;)V
    invoke-virtual {v0}, Landroid/view/View;->requestApplyInsets()V
    # The page's own origin, the one the platform's asset loader uses: storage, fetches and
    # streaming wasm compilation see an ordinary https site.
    const-string v1, "https://appassets.androidplatform.net/index.html"
    invoke-virtual {v0, v1}, Landroid/webkit/WebView;->loadUrl(Ljava/lang/String;)V
    return-object v0
.end method

# In the background the page's timers, animation frames and media stop: no music, no battery.
.method protected onPause()V
    .locals 1
    invoke-super {p0}, Landroid/app/Activity;->onPause()V
    const/4 v0, 0x0
    iput-boolean v0, p0, Lcom/korvan/heptad/MainActivity;->resumed:Z
    iget-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    invoke-virtual {v0}, Landroid/webkit/WebView;->onPause()V
    invoke-virtual {v0}, Landroid/webkit/WebView;->pauseTimers()V
    :done
    return-void
.end method

.method protected onResume()V
    .locals 1
    invoke-super {p0}, Landroid/app/Activity;->onResume()V
    const/4 v0, 0x1
    iput-boolean v0, p0, Lcom/korvan/heptad/MainActivity;->resumed:Z
    iget-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    invoke-virtual {v0}, Landroid/webkit/WebView;->resumeTimers()V
    invoke-virtual {v0}, Landroid/webkit/WebView;->onResume()V
    :done
    return-void
.end method

.method protected onDestroy()V
    .locals 1
    iget-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    invoke-virtual {v0}, Landroid/webkit/WebView;->destroy()V
    const/4 v0, 0x0
    iput-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    :done
    invoke-super {p0}, Landroid/app/Activity;->onDestroy()V
    return-void
.end method

# Android 7 to 12: the back key.
.method public onBackPressed()V
    .locals 0
    invoke-virtual {p0}, Lcom/korvan/heptad/MainActivity;->back()V
    return-void
.end method

# Once the game runs, the back key reaches it as its Escape key (settings and pause; the game
# listens on window) and never closes the activity by itself. Before that (still loading, or
# the load failed, or no WebView) there is nothing to go back to in the page: back leaves.
.method back()V
    .locals 3
    iget-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :leave
    iget-boolean v1, p0, Lcom/korvan/heptad/MainActivity;->started:Z
    if-eqz v1, :leave
    const-string v1, "window.dispatchEvent(new KeyboardEvent('keydown',{key:'Escape',code:'Escape',keyCode:27,which:27,bubbles:true,cancelable:true}));"
    const/4 v2, 0x0
    invoke-virtual {v0, v1, v2}, Landroid/webkit/WebView;->evaluateJavascript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    return-void
    :leave
    invoke-virtual {p0}, Landroid/app/Activity;->finish()V
    return-void
.end method

# The page drew its first frame (PageBridge, on the main thread): it takes the back key now,
# and learns the insets again in case it missed them while loading.
.method pageStarted()V
    .locals 1
    const/4 v0, 0x1
    iput-boolean v0, p0, Lcom/korvan/heptad/MainActivity;->started:Z
    invoke-virtual {p0}, Lcom/korvan/heptad/MainActivity;->sendInsets()V
    return-void
.end method

# The screen stays on while a run is played (the page asks); FLAG_KEEP_SCREEN_ON 0x80 only
# holds while the window is in front.
.method setScreenAwake(Z)V
    .locals 2
    invoke-virtual {p0}, Landroid/app/Activity;->getWindow()Landroid/view/Window;
    move-result-object v0
    const/16 v1, 0x80
    if-eqz p1, :sleep
    invoke-virtual {v0, v1}, Landroid/view/Window;->addFlags(I)V
    return-void
    :sleep
    invoke-virtual {v0, v1}, Landroid/view/Window;->clearFlags(I)V
    return-void
.end method

# The system bars' insets and, from Android 9, the display cutout's safe insets: the larger of
# the two on each side.
.method insetsChanged(Landroid/view/WindowInsets;)V
    .locals 6
    invoke-virtual {p1}, Landroid/view/WindowInsets;->getSystemWindowInsetTop()I
    move-result v0
    invoke-virtual {p1}, Landroid/view/WindowInsets;->getSystemWindowInsetRight()I
    move-result v1
    invoke-virtual {p1}, Landroid/view/WindowInsets;->getSystemWindowInsetBottom()I
    move-result v2
    invoke-virtual {p1}, Landroid/view/WindowInsets;->getSystemWindowInsetLeft()I
    move-result v3
    sget v4, Landroid/os/Build$VERSION;->SDK_INT:I
    const/16 v5, 0x1c
    if-lt v4, v5, :store
    invoke-virtual {p1}, Landroid/view/WindowInsets;->getDisplayCutout()Landroid/view/DisplayCutout;
    move-result-object v4
    if-eqz v4, :store
    invoke-virtual {v4}, Landroid/view/DisplayCutout;->getSafeInsetTop()I
    move-result v5
    invoke-static {v0, v5}, Ljava/lang/Math;->max(II)I
    move-result v0
    invoke-virtual {v4}, Landroid/view/DisplayCutout;->getSafeInsetRight()I
    move-result v5
    invoke-static {v1, v5}, Ljava/lang/Math;->max(II)I
    move-result v1
    invoke-virtual {v4}, Landroid/view/DisplayCutout;->getSafeInsetBottom()I
    move-result v5
    invoke-static {v2, v5}, Ljava/lang/Math;->max(II)I
    move-result v2
    invoke-virtual {v4}, Landroid/view/DisplayCutout;->getSafeInsetLeft()I
    move-result v5
    invoke-static {v3, v5}, Ljava/lang/Math;->max(II)I
    move-result v3
    :store
    iput v0, p0, Lcom/korvan/heptad/MainActivity;->insetTop:I
    iput v1, p0, Lcom/korvan/heptad/MainActivity;->insetRight:I
    iput v2, p0, Lcom/korvan/heptad/MainActivity;->insetBottom:I
    iput v3, p0, Lcom/korvan/heptad/MainActivity;->insetLeft:I
    invoke-virtual {p0}, Lcom/korvan/heptad/MainActivity;->sendInsets()V
    return-void
.end method

# The insets as CSS variables on the page's root (--heptad-inset-top, -right, -bottom, -left,
# in CSS pixels: the page divides by its devicePixelRatio, the WebView's density), then a
# resize event, so the game fits itself to them again.
.method sendInsets()V
    .locals 4
    iget-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    new-instance v1, Ljava/lang/StringBuilder;
    const-string v2, "(function(p){var r=window.devicePixelRatio||1,s=document.documentElement.style,n=['top','right','bottom','left'];for(var i=0;i<4;i++)s.setProperty('--heptad-inset-'+n[i],p[i]/r+'px');window.dispatchEvent(new Event('resize'));})(["
    invoke-direct {v1, v2}, Ljava/lang/StringBuilder;-><init>(Ljava/lang/String;)V
    const-string v2, ","
    iget v3, p0, Lcom/korvan/heptad/MainActivity;->insetTop:I
    invoke-virtual {v1, v3}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;
    invoke-virtual {v1, v2}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    iget v3, p0, Lcom/korvan/heptad/MainActivity;->insetRight:I
    invoke-virtual {v1, v3}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;
    invoke-virtual {v1, v2}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    iget v3, p0, Lcom/korvan/heptad/MainActivity;->insetBottom:I
    invoke-virtual {v1, v3}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;
    invoke-virtual {v1, v2}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    iget v3, p0, Lcom/korvan/heptad/MainActivity;->insetLeft:I
    invoke-virtual {v1, v3}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;
    const-string v2, "]);"
    invoke-virtual {v1, v2}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    invoke-virtual {v1}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;
    move-result-object v1
    const/4 v2, 0x0
    invoke-virtual {v0, v1, v2}, Landroid/webkit/WebView;->evaluateJavascript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    :done
    return-void
.end method

# The page's renderer was killed (the system reclaiming memory) or crashed (AssetClient): the
# WebView it drew is dead. True when the activity made a new one.
.method static renderGone(Landroid/webkit/WebView;)Z
    .locals 2
    invoke-virtual {p0}, Landroid/view/View;->getContext()Landroid/content/Context;
    move-result-object v0
    instance-of v1, v0, Lcom/korvan/heptad/MainActivity;
    if-eqz v1, :other
    check-cast v0, Lcom/korvan/heptad/MainActivity;
    invoke-virtual {v0, p0}, Lcom/korvan/heptad/MainActivity;->replaceWebView(Landroid/webkit/WebView;)V
    const/4 v0, 0x1
    return v0
    :other
    const/4 v0, 0x0
    return v0
.end method

# Takes the dead WebView out of the window, destroys it, and opens the start page in a new one
# (the game brings back the run it kept in the page's storage). A WebView that is not the
# current one was replaced already.
.method replaceWebView(Landroid/webkit/WebView;)V
    .locals 3
    iget-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-ne v0, p1, :done
    const-string v0, "Heptad"
    const-string v1, "the page's renderer is gone; loading the page again"
    invoke-static {v0, v1}, Landroid/util/Log;->w(Ljava/lang/String;Ljava/lang/String;)I
    const/4 v0, 0x0
    iput-object v0, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    iput-boolean v0, p0, Lcom/korvan/heptad/MainActivity;->started:Z
    invoke-virtual {p0, v0}, Lcom/korvan/heptad/MainActivity;->setScreenAwake(Z)V
    invoke-virtual {p1}, Landroid/view/View;->getParent()Landroid/view/ViewParent;
    move-result-object v1
    instance-of v2, v1, Landroid/view/ViewGroup;
    if-eqz v2, :removed
    check-cast v1, Landroid/view/ViewGroup;
    invoke-virtual {v1, p1}, Landroid/view/ViewGroup;->removeView(Landroid/view/View;)V
    :removed
    invoke-virtual {p1}, Landroid/webkit/WebView;->destroy()V
    invoke-direct {p0}, Lcom/korvan/heptad/MainActivity;->openPage()V
    # In the background the new page waits like the old one (the timers are paused for every
    # WebView of the app already).
    iget-boolean v1, p0, Lcom/korvan/heptad/MainActivity;->resumed:Z
    if-nez v1, :done
    iget-object v1, p0, Lcom/korvan/heptad/MainActivity;->web:Landroid/webkit/WebView;
    if-eqz v1, :done
    invoke-virtual {v1}, Landroid/webkit/WebView;->onPause()V
    :done
    return-void
.end method

# Immersive full screen: the status and navigation bars stay hidden, a swipe from the edge
# shows them for a moment. Asked again on every return of focus, since dialogs and the
# notification shade clear it.
.method public onWindowFocusChanged(Z)V
    .locals 2
    invoke-super {p0, p1}, Landroid/app/Activity;->onWindowFocusChanged(Z)V
    if-eqz p1, :done
    invoke-virtual {p0}, Landroid/app/Activity;->getWindow()Landroid/view/Window;
    move-result-object v0
    invoke-virtual {v0}, Landroid/view/Window;->getDecorView()Landroid/view/View;
    move-result-object v0
    # LAYOUT_STABLE 0x100 | LAYOUT_HIDE_NAVIGATION 0x200 | LAYOUT_FULLSCREEN 0x400
    # | HIDE_NAVIGATION 0x2 | FULLSCREEN 0x4 | IMMERSIVE_STICKY 0x1000
    const/16 v1, 0x1706
    invoke-virtual {v0, v1}, Landroid/view/View;->setSystemUiVisibility(I)V
    :done
    return-void
.end method
