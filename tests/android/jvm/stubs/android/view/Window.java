package android.view;

/** https://developer.android.com/reference/android/view/Window */
public class Window {
  /** The window's top view (a FrameLayout on a phone; a plain view group here). */
  private final ViewGroup decor = new ViewGroup("DecorView") {};
  /** Where setContentView puts the activity's view (android.R.id.content, inside the decor). */
  private final ViewGroup content = new ViewGroup("ContentFrame") {};
  private int flags;

  public Window() {
    decor.addView(content);
  }

  /** https://developer.android.com/reference/android/view/Window#getDecorView() */
  public View getDecorView() {
    standin.Device.call("Window.getDecorView");
    return decor;
  }

  /** The content frame, for the driver. */
  public ViewGroup contentFrame() {
    return content;
  }

  /**
   * "Convenience function to set the flag bits as specified in flags, as per setFlags."
   * FLAG_KEEP_SCREEN_ON is 0x80: "as long as this window is visible to the user, keep the
   * device's screen turned on and bright".
   * https://developer.android.com/reference/android/view/Window#addFlags(int)
   * https://developer.android.com/reference/android/view/WindowManager.LayoutParams#FLAG_KEEP_SCREEN_ON
   */
  public void addFlags(int flags) {
    standin.Device.call("Window.addFlags 0x" + Integer.toHexString(flags));
    standin.Device.uiThreadOnly("Window.addFlags");
    this.flags |= flags;
  }

  /** "Convenience function to clear the flag bits as specified in flags." https://developer.android.com/reference/android/view/Window#clearFlags(int) */
  public void clearFlags(int flags) {
    standin.Device.call("Window.clearFlags 0x" + Integer.toHexString(flags));
    standin.Device.uiThreadOnly("Window.clearFlags");
    this.flags &= ~flags;
  }

  /** The window's flags (WindowManager.LayoutParams.flags), for the driver. */
  public int flags() {
    return flags;
  }
}
