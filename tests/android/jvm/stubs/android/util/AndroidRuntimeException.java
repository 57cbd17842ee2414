package android.util;

/**
 * What WebView's constructor throws when the phone has no usable WebView provider (none
 * installed, disabled, or being updated: "Failed to load WebView provider: No WebView
 * installed"). https://developer.android.com/reference/android/util/AndroidRuntimeException
 */
public class AndroidRuntimeException extends RuntimeException {
  public AndroidRuntimeException(String name) {
    super(name);
  }

  public AndroidRuntimeException(Exception cause) {
    super(cause);
  }
}
