# One call from the page, run on the main thread: 0 the game has started, 1 keep the screen on
# (flag) or let it sleep.
.class final Lcom/korvan/heptad/UiCall;
.super Ljava/lang/Object;
.source "UiCall.smali"
.implements Ljava/lang/Runnable;

.field private final activity:Lcom/korvan/heptad/MainActivity;
.field private final what:I
.field private final flag:Z

.method constructor <init>(Lcom/korvan/heptad/MainActivity;IZ)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/korvan/heptad/UiCall;->activity:Lcom/korvan/heptad/MainActivity;
    iput p2, p0, Lcom/korvan/heptad/UiCall;->what:I
    iput-boolean p3, p0, Lcom/korvan/heptad/UiCall;->flag:Z
    return-void
.end method

.method public run()V
    .locals 2
    iget-object v0, p0, Lcom/korvan/heptad/UiCall;->activity:Lcom/korvan/heptad/MainActivity;
    iget v1, p0, Lcom/korvan/heptad/UiCall;->what:I
    if-nez v1, :screen
    invoke-virtual {v0}, Lcom/korvan/heptad/MainActivity;->pageStarted()V
    return-void
    :screen
    iget-boolean v1, p0, Lcom/korvan/heptad/UiCall;->flag:Z
    invoke-virtual {v0, v1}, Lcom/korvan/heptad/MainActivity;->setScreenAwake(Z)V
    return-void
.end method
