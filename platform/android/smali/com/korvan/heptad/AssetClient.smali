# Serves the page's own origin, https://appassets.androidplatform.net/, from the package's
# assets, and sends every other address the page navigates to out of the game: the phone's
# browser or store opens it. Subresources of other origins (the configuration document, videos)
# load from the network as usual.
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
    .locals 9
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
    new-instance v5, Landroid/webkit/WebResourceResponse;
    invoke-direct {v5, v2, v3, v4}, Landroid/webkit/WebResourceResponse;-><init>(Ljava/lang/String;Ljava/lang/String;Ljava/io/InputStream;)V
    return-object v5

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

# The page's own addresses load in the WebView; any other goes to the app that views it (a
# browser, the store), asked as a browser would ask: only activities that accept links from
# the web answer. Without one, the tap does nothing.
.method public shouldOverrideUrlLoading(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Z
    .locals 4
    invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;
    move-result-object v0
    invoke-static {v0}, Lcom/korvan/heptad/AssetClient;->isOwnOrigin(Landroid/net/Uri;)Z
    move-result v1
    if-eqz v1, :outside
    const/4 v1, 0x0
    return v1

    :outside
    new-instance v1, Landroid/content/Intent;
    const-string v2, "android.intent.action.VIEW"
    invoke-direct {v1, v2, v0}, Landroid/content/Intent;-><init>(Ljava/lang/String;Landroid/net/Uri;)V
    const-string v2, "android.intent.category.BROWSABLE"
    invoke-virtual {v1, v2}, Landroid/content/Intent;->addCategory(Ljava/lang/String;)Landroid/content/Intent;
    :try_start
    iget-object v2, p0, Lcom/korvan/heptad/AssetClient;->context:Landroid/content/Context;
    invoke-virtual {v2, v1}, Landroid/content/Context;->startActivity(Landroid/content/Intent;)V
    :try_end
    .catch Ljava/lang/RuntimeException; {:try_start .. :try_end} :failed
    goto :handled

    :failed
    move-exception v2
    const-string v1, "Heptad"
    const-string v3, "no app opens the link"
    invoke-static {v1, v3}, Landroid/util/Log;->w(Ljava/lang/String;Ljava/lang/String;)I

    :handled
    const/4 v1, 0x1
    return v1
.end method

# The page's renderer is gone (killed for memory, or crashed): the activity replaces the dead
# WebView with a new one at the start page. True keeps the app alive.
.method public onRenderProcessGone(Landroid/webkit/WebView;Landroid/webkit/RenderProcessGoneDetail;)Z
    .locals 1
    invoke-static {p1}, Lcom/korvan/heptad/MainActivity;->renderGone(Landroid/webkit/WebView;)Z
    move-result v0
    return v0
.end method
