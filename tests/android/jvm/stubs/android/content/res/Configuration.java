package android.content.res;

/** https://developer.android.com/reference/android/content/res/Configuration */
public class Configuration {
  /** The ActivityInfo.CONFIG_* bits that changed, for the record. */
  public final int changed;

  public Configuration(int changed) {
    this.changed = changed;
  }
}
