package android.view;

/** https://developer.android.com/reference/android/view/Window */
public class Window {
  /** The window's top view (a FrameLayout on a phone; a plain view group here). */
  private final View decor = new ViewGroup("DecorView") {};

  public Window() {}

  /** https://developer.android.com/reference/android/view/Window#getDecorView() */
  public View getDecorView() {
    standin.Device.call("Window.getDecorView");
    return decor;
  }
}
