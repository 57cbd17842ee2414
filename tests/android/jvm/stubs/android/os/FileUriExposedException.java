package android.os;

/**
 * Thrown by startActivity when an app that targets API 24 or later hands a file:// Uri to
 * another app.
 * https://developer.android.com/reference/android/os/FileUriExposedException ("This is only
 * thrown for applications targeting Build.VERSION_CODES.N or higher.")
 */
public class FileUriExposedException extends RuntimeException {
  public FileUriExposedException(String message) {
    super(message);
  }
}
