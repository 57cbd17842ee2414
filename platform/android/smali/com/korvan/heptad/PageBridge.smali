# What the page tells the activity, as window.HeptadAndroid: that the game has drawn its first
# frame, and whether the screen may sleep. The WebView calls these on a thread of its own, so
# each is handed to the main thread, where the window and the WebView may be touched.
.class public Lcom/korvan/heptad/PageBridge;
.super Ljava/lang/Object;
.source "PageBridge.smali"

.field private final activity:Lcom/korvan/heptad/MainActivity;

.method public constructor <init>(Lcom/korvan/heptad/MainActivity;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/korvan/heptad/PageBridge;->activity:Lcom/korvan/heptad/MainActivity;
    return-void
.end method

.method public started()V
    .annotation runtime Landroid/webkit/JavascriptInterface;
    .end annotation
    .locals 4
    iget-object v0, p0, Lcom/korvan/heptad/PageBridge;->activity:Lcom/korvan/heptad/MainActivity;
    new-instance v1, Lcom/korvan/heptad/UiCall;
    const/4 v2, 0x0
    const/4 v3, 0x0
    invoke-direct {v1, v0, v2, v3}, Lcom/korvan/heptad/UiCall;-><init>(Lcom/korvan/heptad/MainActivity;IZ)V
    invoke-virtual {v0, v1}, Landroid/app/Activity;->runOnUiThread(Ljava/lang/Runnable;)V
    return-void
.end method

.method public keepScreenOn(Z)V
    .annotation runtime Landroid/webkit/JavascriptInterface;
    .end annotation
    .locals 3
    iget-object v0, p0, Lcom/korvan/heptad/PageBridge;->activity:Lcom/korvan/heptad/MainActivity;
    new-instance v1, Lcom/korvan/heptad/UiCall;
    const/4 v2, 0x1
    invoke-direct {v1, v0, v2, p1}, Lcom/korvan/heptad/UiCall;-><init>(Lcom/korvan/heptad/MainActivity;IZ)V
    invoke-virtual {v0, v1}, Landroid/app/Activity;->runOnUiThread(Ljava/lang/Runnable;)V
    return-void
.end method
