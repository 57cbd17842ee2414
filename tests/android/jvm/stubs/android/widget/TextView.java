package android.widget;

import android.content.Context;

/** "A user interface element that displays text to the user." https://developer.android.com/reference/android/widget/TextView */
public class TextView extends android.view.View {
  private CharSequence text = "";
  private int gravity;

  public TextView(Context context) {
    super("TextView", context);
    standin.Device.call("TextView.<init>");
  }

  /** https://developer.android.com/reference/android/widget/TextView#setText(java.lang.CharSequence) */
  public final void setText(CharSequence text) {
    standin.Device.call("TextView.setText " + text);
    this.text = text == null ? "" : text;
  }

  public CharSequence getText() {
    return text;
  }

  /** Gravity.CENTER is 0x11. https://developer.android.com/reference/android/widget/TextView#setGravity(int) */
  public void setGravity(int gravity) {
    standin.Device.call("TextView.setGravity 0x" + Integer.toHexString(gravity));
    this.gravity = gravity;
  }

  public int getGravity() {
    return gravity;
  }
}
