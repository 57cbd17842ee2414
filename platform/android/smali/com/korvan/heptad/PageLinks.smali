# The page's link opener inside the package, as the JavaScript object HeptadLinks: open(address)
# hands a web or store address to the phone (AssetClient.openOutside) and answers whether
# anything opened it, so the game counts a link as opened only when it was. Its presence is also
# how the page knows it runs in the package: no web page can have it. Called on the WebView's
# JavaScript thread, not the main one; starting an activity from there is allowed.
.class public Lcom/korvan/heptad/PageLinks;
.super Ljava/lang/Object;
.source "PageLinks.smali"

.field private final context:Landroid/content/Context;

.method public constructor <init>(Landroid/content/Context;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/korvan/heptad/PageLinks;->context:Landroid/content/Context;
    return-void
.end method

.method public open(Ljava/lang/String;)Z
    .locals 2
    .annotation runtime Landroid/webkit/JavascriptInterface;
    .end annotation
    const/4 v0, 0x0
    if-eqz p1, :done
    invoke-static {p1}, Landroid/net/Uri;->parse(Ljava/lang/String;)Landroid/net/Uri;
    move-result-object v0
    iget-object v1, p0, Lcom/korvan/heptad/PageLinks;->context:Landroid/content/Context;
    invoke-static {v1, v0}, Lcom/korvan/heptad/AssetClient;->openOutside(Landroid/content/Context;Landroid/net/Uri;)Z
    move-result v0
    :done
    return v0
.end method
