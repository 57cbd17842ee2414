package android.view;

/**
 * The window's insets as a view gets them: the system bars' (API 20; deprecated in API 30 in
 * favour of getInsets(Type), still answered) and, from API 28, the display cutout.
 * https://developer.android.com/reference/android/view/WindowInsets
 */
public final class WindowInsets {
  private final int left, top, right, bottom;
  private final DisplayCutout cutout;

  /** The driver's: insets of the system bars in pixels, and the cutout (null when the display has none). */
  public WindowInsets(int left, int top, int right, int bottom, DisplayCutout cutout) {
    this.left = left;
    this.top = top;
    this.right = right;
    this.bottom = bottom;
    this.cutout = cutout;
  }

  /** https://developer.android.com/reference/android/view/WindowInsets#getSystemWindowInsetTop() ("The top system window inset") */
  public int getSystemWindowInsetTop() {
    standin.Device.call("WindowInsets.getSystemWindowInsetTop");
    return top;
  }

  public int getSystemWindowInsetRight() {
    standin.Device.call("WindowInsets.getSystemWindowInsetRight");
    return right;
  }

  public int getSystemWindowInsetBottom() {
    standin.Device.call("WindowInsets.getSystemWindowInsetBottom");
    return bottom;
  }

  public int getSystemWindowInsetLeft() {
    standin.Device.call("WindowInsets.getSystemWindowInsetLeft");
    return left;
  }

  /**
   * "Returns the display cutout if there is one", null otherwise. Added in API 28.
   * https://developer.android.com/reference/android/view/WindowInsets#getDisplayCutout()
   */
  public DisplayCutout getDisplayCutout() {
    standin.Device.since(28, "WindowInsets.getDisplayCutout");
    standin.Device.call("WindowInsets.getDisplayCutout");
    return cutout;
  }
}
