package android.window;

/** Added in API 33. https://developer.android.com/reference/android/window/OnBackInvokedCallback */
public interface OnBackInvokedCallback {
  void onBackInvoked();
}
