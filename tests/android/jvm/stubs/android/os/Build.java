package android.os;

public class Build {
  /**
   * SDK_INT: the phone's API level. Final on a phone; settable here so that every case picks
   * its own level (standin.Device.reset). The package reads it with getstatic either way.
   * https://developer.android.com/reference/android/os/Build.VERSION#SDK_INT
   */
  public static class VERSION {
    public static int SDK_INT = 24;
  }
}
