package android.content;

import android.content.res.AssetManager;

/** https://developer.android.com/reference/android/content/ContextWrapper */
public class ContextWrapper extends Context {
  private final AssetManager assets = new AssetManager();

  public ContextWrapper() {}

  @Override
  public AssetManager getAssets() {
    standin.Device.call("Context.getAssets");
    return assets;
  }

  @Override
  public void startActivity(Intent intent) {
    standin.Device.call("Context.startActivity " + intent);
    throw new ActivityNotFoundException("no activity in the stand-in's plain context");
  }
}
