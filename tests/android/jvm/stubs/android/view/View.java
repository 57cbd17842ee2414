package android.view;

import android.content.Context;

/** https://developer.android.com/reference/android/view/View */
public class View {
  private final String name;
  private int systemUiVisibility;

  public View(Context context) {
    this("View");
  }

  protected View(String name) {
    this.name = name;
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
}
