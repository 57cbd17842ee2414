package android.window;

/** Added in API 33. https://developer.android.com/reference/android/window/OnBackInvokedDispatcher */
public interface OnBackInvokedDispatcher {
  int PRIORITY_DEFAULT = 0;
  int PRIORITY_OVERLAY = 1000000;

  void registerOnBackInvokedCallback(int priority, OnBackInvokedCallback callback);

  void unregisterOnBackInvokedCallback(OnBackInvokedCallback callback);
}
