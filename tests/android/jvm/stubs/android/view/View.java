package android.view;

import android.content.Context;

/** https://developer.android.com/reference/android/view/View */
public class View {
  private final String name;
  private final Context context;
  ViewParent parent;
  private int systemUiVisibility;
  private OnApplyWindowInsetsListener insetsListener;
  private final int[] padding = new int[4];

  public View(Context context) {
    this("View", context);
  }

  protected View(String name) {
    this(name, null);
  }

  protected View(String name, Context context) {
    this.name = name;
    this.context = context;
  }

  /** The name the calls are recorded under ("WebView", "TextView", ...). */
  public String name() {
    return name;
  }

  /**
   * "Returns the context the view is running in, through which it can access the current
   * theme, resources, etc."
   * https://developer.android.com/reference/android/view/View#getContext()
   */
  public final Context getContext() {
    return context;
  }

  /** "Gets the parent of this view. Note that the parent is a ViewParent and not necessarily a View." (#getParent) */
  public final ViewParent getParent() {
    return parent;
  }

  /**
   * https://developer.android.com/reference/android/view/View#setSystemUiVisibility(int)
   * (deprecated in API 30, still honoured)
   */
  public void setSystemUiVisibility(int visibility) {
    standin.Device.call(name + ".setSystemUiVisibility 0x" + Integer.toHexString(visibility));
    systemUiVisibility = visibility;
  }

  public int getSystemUiVisibility() {
    return systemUiVisibility;
  }

  /** Padding in pixels, left, top, right, bottom. https://developer.android.com/reference/android/view/View#setPadding(int,%20int,%20int,%20int) */
  public void setPadding(int left, int top, int right, int bottom) {
    standin.Device.call(name + ".setPadding " + left + " " + top + " " + right + " " + bottom);
    padding[0] = left;
    padding[1] = top;
    padding[2] = right;
    padding[3] = bottom;
  }

  public int[] padding() {
    return padding.clone();
  }

  /**
   * "Set an OnApplyWindowInsetsListener to take over the policy for applying window insets to
   * this view. The listener's onApplyWindowInsets method will be called instead of the view's
   * onApplyWindowInsets method." (API 20)
   * https://developer.android.com/reference/android/view/View#setOnApplyWindowInsetsListener(android.view.View.OnApplyWindowInsetsListener)
   */
  public void setOnApplyWindowInsetsListener(OnApplyWindowInsetsListener listener) {
    standin.Device.call(name + ".setOnApplyWindowInsetsListener " + (listener == null ? "null" : listener.getClass().getName()));
    insetsListener = listener;
  }

  public OnApplyWindowInsetsListener insetsListener() {
    return insetsListener;
  }

  /**
   * The view's own handling of insets; returns "The supplied insets with any applied insets
   * consumed" (none consumed here).
   * https://developer.android.com/reference/android/view/View#onApplyWindowInsets(android.view.WindowInsets)
   */
  public WindowInsets onApplyWindowInsets(WindowInsets insets) {
    standin.Device.call(name + ".onApplyWindowInsets");
    return insets;
  }

  /**
   * "Ask that a new dispatch of onApplyWindowInsets(WindowInsets) be performed": the system
   * dispatches later (the driver, with dispatchApplyWindowInsets).
   * https://developer.android.com/reference/android/view/View#requestApplyInsets()
   */
  public void requestApplyInsets() {
    standin.Device.call(name + ".requestApplyInsets");
  }

  /**
   * "Request to apply the given window insets to this view": the listener when one is set,
   * otherwise the view's own onApplyWindowInsets.
   * https://developer.android.com/reference/android/view/View#dispatchApplyWindowInsets(android.view.WindowInsets)
   */
  public WindowInsets dispatchApplyWindowInsets(WindowInsets insets) {
    if (insetsListener != null) return insetsListener.onApplyWindowInsets(this, insets);
    return onApplyWindowInsets(insets);
  }

  /**
   * "Listener for applying window insets on a view in a custom way." (API 20)
   * https://developer.android.com/reference/android/view/View.OnApplyWindowInsetsListener
   */
  public interface OnApplyWindowInsetsListener {
    WindowInsets onApplyWindowInsets(View v, WindowInsets insets);
  }
}
