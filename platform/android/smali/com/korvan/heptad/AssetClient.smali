# Serves the page's own origin, https://appassets.androidplatform.net/, from the package's
# assets, and sends the web and store addresses the page navigates to out of the game: the
# phone's browser or store opens them. Subresources of other origins (the configuration
# document, videos) load from the network as usual.
#
# Caching: the assets keep their names from one build to the next (index.html, heptad.js,
# heptad.wasm), and the WebView's cache outlives an app update. So every answer says
# "Cache-Control: no-cache" (a cached copy is used only after asking here again) and carries
# the package's build tag as its ETag, written in by scripts/build-android.sh from the assets'
# contents, so old code never runs with new files after an update. A revalidation is answered
# in full, whatever its tag: a WebResourceResponse cannot carry a 3xx status (its constructor
# throws IllegalArgumentException for one), and a throw here would end the app.
.class public Lcom/korvan/heptad/AssetClient;
.super Landroid/webkit/WebViewClient;
.source "AssetClient.smali"

.field private final context:Landroid/content/Context;
.field private final assets:Landroid/content/res/AssetManager;

.method public constructor <init>(Landroid/content/Context;Landroid/content/res/AssetManager;)V
    .locals 0
    invoke-direct {p0}, Landroid/webkit/WebViewClient;-><init>()V
    iput-object p1, p0, Lcom/korvan/heptad/AssetClient;->context:Landroid/content/Context;
    iput-object p2, p0, Lcom/korvan/heptad/AssetClient;->assets:Landroid/content/res/AssetManager;
    return-void
.end method

# https, the asset host, no port of its own.
.method static isOwnOrigin(Landroid/net/Uri;)Z
    .locals 3
    const/4 v2, 0x0
    if-eqz p0, :no
    const-string v0, "https"
    invoke-virtual {p0}, Landroid/net/Uri;->getScheme()Ljava/lang/String;
    move-result-object v1
    invoke-virtual {v0, v1}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :no
    const-string v0, "appassets.androidplatform.net"
    invoke-virtual {p0}, Landroid/net/Uri;->getHost()Ljava/lang/String;
    move-result-object v1
    invoke-virtual {v0, v1}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :no
    invoke-virtual {p0}, Landroid/net/Uri;->getPort()I
    move-result v0
    const/4 v1, -0x1
    if-ne v0, v1, :no
    const/4 v2, 0x1
    :no
    return v2
.end method

# The asset name for a request path ("/" and folders get their index.html), or null for a path
# that tries to leave the folder.
.method static assetPath(Ljava/lang/String;)Ljava/lang/String;
    .locals 2
    if-nez p0, :have
    const-string p0, "/"
    :have
    const-string v0, "/"
    invoke-virtual {p0, v0}, Ljava/lang/String;->startsWith(Ljava/lang/String;)Z
    move-result v1
    if-eqz v1, :relative
    const/4 v1, 0x1
    invoke-virtual {p0, v1}, Ljava/lang/String;->substring(I)Ljava/lang/String;
    move-result-object p0
    :relative
    const-string v1, ".."
    invoke-virtual {p0, v1}, Ljava/lang/String;->contains(Ljava/lang/CharSequence;)Z
    move-result v1
    if-nez v1, :refuse
    invoke-virtual {p0, v0}, Ljava/lang/String;->startsWith(Ljava/lang/String;)Z
    move-result v1
    if-nez v1, :refuse
    invoke-virtual {p0}, Ljava/lang/String;->isEmpty()Z
    move-result v1
    if-nez v1, :folder
    invoke-virtual {p0, v0}, Ljava/lang/String;->endsWith(Ljava/lang/String;)Z
    move-result v1
    if-eqz v1, :file
    :folder
    const-string v1, "index.html"
    invoke-virtual {p0, v1}, Ljava/lang/String;->concat(Ljava/lang/String;)Ljava/lang/String;
    move-result-object p0
    :file
    return-object p0
    :refuse
    const/4 p0, 0x0
    return-object p0
.end method

# Called on a WebView thread, not the main one: it only reads assets.
.method public shouldInterceptRequest(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Landroid/webkit/WebResourceResponse;
    .locals 8
    invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;
    move-result-object v0
    invoke-static {v0}, Lcom/korvan/heptad/AssetClient;->isOwnOrigin(Landroid/net/Uri;)Z
    move-result v1
    if-nez v1, :own
    const/4 v1, 0x0
    return-object v1

    :own
    invoke-virtual {v0}, Landroid/net/Uri;->getPath()Ljava/lang/String;
    move-result-object v1
    invoke-static {v1}, Lcom/korvan/heptad/AssetClient;->assetPath(Ljava/lang/String;)Ljava/lang/String;
    move-result-object v1
    if-eqz v1, :missing
    invoke-static {v1}, Lcom/korvan/heptad/MimeTypes;->typeOf(Ljava/lang/String;)Ljava/lang/String;
    move-result-object v2
    invoke-static {v1}, Lcom/korvan/heptad/MimeTypes;->charsetOf(Ljava/lang/String;)Ljava/lang/String;
    move-result-object v3
    :try_start
    iget-object v4, p0, Lcom/korvan/heptad/AssetClient;->assets:Landroid/content/res/AssetManager;
    invoke-virtual {v4, v1}, Landroid/content/res/AssetManager;->open(Ljava/lang/String;)Ljava/io/InputStream;
    move-result-object v4
    :try_end
    .catch Ljava/io/IOException; {:try_start .. :try_end} :unreadable
    invoke-static {}, Lcom/korvan/heptad/AssetClient;->cacheHeaders()Ljava/util/Map;
    move-result-object v5
    new-instance v7, Landroid/webkit/WebResourceResponse;
    invoke-direct {v7, v2, v3, v4}, Landroid/webkit/WebResourceResponse;-><init>(Ljava/lang/String;Ljava/lang/String;Ljava/io/InputStream;)V
    invoke-virtual {v7, v5}, Landroid/webkit/WebResourceResponse;->setResponseHeaders(Ljava/util/Map;)V
    return-object v7

    :unreadable
    goto :missing

    # Not in the package (or outside the folder): a plain 404, never the network.
    :missing
    new-instance v0, Landroid/webkit/WebResourceResponse;
    const-string v1, "text/plain"
    const-string v2, "utf-8"
    const/16 v3, 0x194
    const-string v4, "Not Found"
    new-instance v5, Ljava/util/HashMap;
    invoke-direct {v5}, Ljava/util/HashMap;-><init>()V
    new-instance v6, Ljava/io/ByteArrayInputStream;
    const/4 v7, 0x0
    new-array v7, v7, [B
    invoke-direct {v6, v7}, Ljava/io/ByteArrayInputStream;-><init>([B)V
    invoke-direct/range {v0 .. v6}, Landroid/webkit/WebResourceResponse;-><init>(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Ljava/util/Map;Ljava/io/InputStream;)V
    return-object v0
.end method

# The headers of every asset answered: revalidate each time, against this build's tag.
.method static cacheHeaders()Ljava/util/Map;
    .locals 3
    new-instance v0, Ljava/util/HashMap;
    invoke-direct {v0}, Ljava/util/HashMap;-><init>()V
    const-string v1, "Cache-Control"
    const-string v2, "no-cache"
    invoke-virtual {v0, v1, v2}, Ljava/util/HashMap;->put(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;
    const-string v1, "ETag"
    const-string v2, "\"@BUILD_TAG@\""
    invoke-virtual {v0, v1, v2}, Ljava/util/HashMap;->put(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;
    return-object v0
.end method

# The page's own addresses load in the WebView; any other leaves the game through openOutside
# (or is refused there). Either way the WebView itself does not load it.
.method public shouldOverrideUrlLoading(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Z
    .locals 2
    invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;
    move-result-object v0
    invoke-static {v0}, Lcom/korvan/heptad/AssetClient;->isOwnOrigin(Landroid/net/Uri;)Z
    move-result v1
    if-eqz v1, :outside
    const/4 v1, 0x0
    return v1

    :outside
    iget-object v1, p0, Lcom/korvan/heptad/AssetClient;->context:Landroid/content/Context;
    invoke-static {v1, v0}, Lcom/korvan/heptad/AssetClient;->openOutside(Landroid/content/Context;Landroid/net/Uri;)Z
    const/4 v1, 0x1
    return v1
.end method

# Hands an outside address to the app that views it, asked as a browser would ask: only
# activities that accept links from the web answer. Only web pages (http, https) and the
# store's own links (market) go out; intent:, javascript:, file:, data:, content: and every
# other scheme are refused, so a bad address can neither reach another app's private screens
# nor read local files. A store link that no store app takes opens the store's web page. True
# when an activity took the address.
.method static openOutside(Landroid/content/Context;Landroid/net/Uri;)Z
    .locals 3
    if-eqz p1, :refuse
    # Schemes are case-insensitive; the lookup of activities is not.
    invoke-virtual {p1}, Landroid/net/Uri;->normalizeScheme()Landroid/net/Uri;
    move-result-object p1
    invoke-virtual {p1}, Landroid/net/Uri;->getScheme()Ljava/lang/String;
    move-result-object v0
    const-string v1, "https"
    invoke-virtual {v1, v0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v2
    if-nez v2, :web
    const-string v1, "http"
    invoke-virtual {v1, v0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v2
    if-nez v2, :web
    const-string v1, "market"
    invoke-virtual {v1, v0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v2
    if-eqz v2, :refuse

    invoke-static {p0, p1}, Lcom/korvan/heptad/AssetClient;->startView(Landroid/content/Context;Landroid/net/Uri;)Z
    move-result v2
    if-nez v2, :done
    invoke-static {p1}, Lcom/korvan/heptad/AssetClient;->storeWebPage(Landroid/net/Uri;)Landroid/net/Uri;
    move-result-object v1
    if-eqz v1, :done
    invoke-static {p0, v1}, Lcom/korvan/heptad/AssetClient;->startView(Landroid/content/Context;Landroid/net/Uri;)Z
    move-result v2
    :done
    return v2

    :web
    invoke-static {p0, p1}, Lcom/korvan/heptad/AssetClient;->startView(Landroid/content/Context;Landroid/net/Uri;)Z
    move-result v2
    return v2

    :refuse
    const-string v0, "Heptad"
    const-string v1, "link refused (only http, https and market addresses leave the game)"
    invoke-static {v0, v1}, Landroid/util/Log;->w(Ljava/lang/String;Ljava/lang/String;)I
    const/4 v2, 0x0
    return v2
.end method

# One VIEW of the address for the browsable activities. False when none took it (no app for it:
# ActivityNotFoundException, or one that refused it: SecurityException).
.method static startView(Landroid/content/Context;Landroid/net/Uri;)Z
    .locals 3
    new-instance v0, Landroid/content/Intent;
    const-string v1, "android.intent.action.VIEW"
    invoke-direct {v0, v1, p1}, Landroid/content/Intent;-><init>(Ljava/lang/String;Landroid/net/Uri;)V
    const-string v1, "android.intent.category.BROWSABLE"
    invoke-virtual {v0, v1}, Landroid/content/Intent;->addCategory(Ljava/lang/String;)Landroid/content/Intent;
    :try_start
    invoke-virtual {p0, v0}, Landroid/content/Context;->startActivity(Landroid/content/Intent;)V
    :try_end
    .catch Ljava/lang/RuntimeException; {:try_start .. :try_end} :failed
    const/4 v0, 0x1
    return v0

    :failed
    move-exception v0
    const-string v1, "Heptad"
    const-string v2, "no app opens the link"
    invoke-static {v1, v2}, Landroid/util/Log;->w(Ljava/lang/String;Ljava/lang/String;)I
    const/4 v0, 0x0
    return v0
.end method

# The store's web page for a store link "market://details?id=..." (the same query on
# https://play.google.com/store/apps/details), or null for any other store link.
.method static storeWebPage(Landroid/net/Uri;)Landroid/net/Uri;
    .locals 3
    const/4 v2, 0x0
    const-string v0, "details"
    invoke-virtual {p0}, Landroid/net/Uri;->getAuthority()Ljava/lang/String;
    move-result-object v1
    invoke-virtual {v0, v1}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :none
    invoke-virtual {p0}, Landroid/net/Uri;->getEncodedQuery()Ljava/lang/String;
    move-result-object v1
    if-eqz v1, :none
    const-string v0, "https://play.google.com/store/apps/details?"
    invoke-virtual {v0, v1}, Ljava/lang/String;->concat(Ljava/lang/String;)Ljava/lang/String;
    move-result-object v0
    invoke-static {v0}, Landroid/net/Uri;->parse(Ljava/lang/String;)Landroid/net/Uri;
    move-result-object v2
    :none
    return-object v2
.end method

# The page's renderer is gone (killed for memory, or crashed): the activity replaces the dead
# WebView with a new one at the start page. True keeps the app alive.
.method public onRenderProcessGone(Landroid/webkit/WebView;Landroid/webkit/RenderProcessGoneDetail;)Z
    .locals 1
    invoke-static {p1}, Lcom/korvan/heptad/MainActivity;->renderGone(Landroid/webkit/WebView;)Z
    move-result v0
    return v0
.end method
