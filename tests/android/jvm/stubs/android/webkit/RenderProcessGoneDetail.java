package android.webkit;

/**
 * Why the renderer of a WebView went: crashed, or killed by the system for memory. Added in
 * API 26. https://developer.android.com/reference/android/webkit/RenderProcessGoneDetail
 */
public abstract class RenderProcessGoneDetail {
  public RenderProcessGoneDetail() {}

  /** "Indicates whether the render process was observed to crash, or whether it was killed by the system." */
  public abstract boolean didCrash();

  /** "Returns the renderer priority that was set at the time that the renderer exited." */
  public abstract int rendererPriorityAtExit();
}
