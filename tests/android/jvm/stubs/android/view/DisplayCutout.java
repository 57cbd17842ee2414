package android.view;

/**
 * The area of the display that cannot show content, with the insets that keep content clear of
 * it. Added in API 28.
 * https://developer.android.com/reference/android/view/DisplayCutout
 */
public final class DisplayCutout {
  private final int left, top, right, bottom;

  /** The driver's: the safe insets in pixels. */
  public DisplayCutout(int left, int top, int right, int bottom) {
    this.left = left;
    this.top = top;
    this.right = right;
    this.bottom = bottom;
  }

  /** "Returns the inset from the top which avoids the display cutout in pixels." (#getSafeInsetTop) */
  public int getSafeInsetTop() {
    standin.Device.since(28, "DisplayCutout.getSafeInsetTop");
    return top;
  }

  public int getSafeInsetRight() {
    standin.Device.since(28, "DisplayCutout.getSafeInsetRight");
    return right;
  }

  public int getSafeInsetBottom() {
    standin.Device.since(28, "DisplayCutout.getSafeInsetBottom");
    return bottom;
  }

  public int getSafeInsetLeft() {
    standin.Device.since(28, "DisplayCutout.getSafeInsetLeft");
    return left;
  }
}
