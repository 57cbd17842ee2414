package android.content;

import android.content.res.AssetManager;

/** https://developer.android.com/reference/android/content/Context */
public abstract class Context {
  public abstract AssetManager getAssets();

  /**
   * https://developer.android.com/reference/android/content/Context#startActivity(android.content.Intent)
   * ("Throws ActivityNotFoundException if there was no Activity found to run the given Intent.")
   */
  public abstract void startActivity(Intent intent);
}
