package android.content.res;

import java.io.File;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;

/**
 * The package's assets, served from the APK's unpacked assets folder (standin.Device.assets).
 * Every name asked is recorded so that a case can see the package never asked for a name that
 * leaves the folder, whatever a lax lookup would have done with it.
 */
public final class AssetManager {
  public AssetManager() {}

  /**
   * "Open an asset using ACCESS_STREAMING mode"; a name that is not an asset file (missing, a
   * folder) throws an IOException.
   * https://developer.android.com/reference/android/content/res/AssetManager#open(java.lang.String)
   */
  public InputStream open(String fileName) throws IOException {
    standin.Device.call("AssetManager.open " + fileName);
    if (fileName == null) throw new NullPointerException("fileName");
    if (fileName.indexOf('\0') >= 0) throw new FileNotFoundException(fileName);
    File f = new File(standin.Device.assets, fileName);
    if (!f.isFile()) throw new FileNotFoundException(fileName);
    return new FileInputStream(f);
  }
}
