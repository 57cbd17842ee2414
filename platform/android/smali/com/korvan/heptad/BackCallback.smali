# Back on Android 13 and later, which no longer calls onBackPressed for an app that opts in to
# these callbacks (as the manifest does). Made only on those versions: older ones do not have
# the interface.
.class final Lcom/korvan/heptad/BackCallback;
.super Ljava/lang/Object;
.source "BackCallback.smali"
.implements Landroid/window/OnBackInvokedCallback;

.field private final activity:Lcom/korvan/heptad/MainActivity;

.method constructor <init>(Lcom/korvan/heptad/MainActivity;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/korvan/heptad/BackCallback;->activity:Lcom/korvan/heptad/MainActivity;
    return-void
.end method

.method public onBackInvoked()V
    .locals 1
    iget-object v0, p0, Lcom/korvan/heptad/BackCallback;->activity:Lcom/korvan/heptad/MainActivity;
    invoke-virtual {v0}, Lcom/korvan/heptad/MainActivity;->back()V
    return-void
.end method
