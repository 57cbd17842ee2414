package android.util;

public final class Log {
  private Log() {}

  /** https://developer.android.com/reference/android/util/Log#w(java.lang.String,%20java.lang.String) */
  public static int w(String tag, String msg) {
    standin.Device.call("Log.w " + tag + ": " + msg);
    return 0;
  }

  public static int e(String tag, String msg) {
    standin.Device.call("Log.e " + tag + ": " + msg);
    return 0;
  }

  /** https://developer.android.com/reference/android/util/Log#e(java.lang.String,%20java.lang.String,%20java.lang.Throwable) */
  public static int e(String tag, String msg, Throwable tr) {
    standin.Device.call("Log.e " + tag + ": " + msg + " (" + tr + ")");
    return 0;
  }

  public static int i(String tag, String msg) {
    standin.Device.call("Log.i " + tag + ": " + msg);
    return 0;
  }
}
