package android.widget;

import android.content.Context;

/** WebView's super class. https://developer.android.com/reference/android/widget/AbsoluteLayout */
public class AbsoluteLayout extends android.view.ViewGroup {
  public AbsoluteLayout(Context context) {
    super(context);
  }

  protected AbsoluteLayout(String name, Context context) {
    super(name, context);
  }
}
