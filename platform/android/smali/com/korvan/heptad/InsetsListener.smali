# Hands the window's insets (system bars, display cutout) to the activity each time they
# change, then lets the WebView handle them as it would without a listener.
.class final Lcom/korvan/heptad/InsetsListener;
.super Ljava/lang/Object;
.source "InsetsListener.smali"
.implements Landroid/view/View$OnApplyWindowInsetsListener;

.field private final activity:Lcom/korvan/heptad/MainActivity;

.method constructor <init>(Lcom/korvan/heptad/MainActivity;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/korvan/heptad/InsetsListener;->activity:Lcom/korvan/heptad/MainActivity;
    return-void
.end method

.method public onApplyWindowInsets(Landroid/view/View;Landroid/view/WindowInsets;)Landroid/view/WindowInsets;
    .locals 1
    iget-object v0, p0, Lcom/korvan/heptad/InsetsListener;->activity:Lcom/korvan/heptad/MainActivity;
    invoke-virtual {v0, p2}, Lcom/korvan/heptad/MainActivity;->insetsChanged(Landroid/view/WindowInsets;)V
    invoke-virtual {p1, p2}, Landroid/view/View;->onApplyWindowInsets(Landroid/view/WindowInsets;)Landroid/view/WindowInsets;
    move-result-object v0
    return-object v0
.end method
