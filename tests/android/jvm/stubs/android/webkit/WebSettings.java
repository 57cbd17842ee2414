package android.webkit;

/**
 * Abstract on a phone (the WebView gives its own); a recording one here.
 * https://developer.android.com/reference/android/webkit/WebSettings
 */
public abstract class WebSettings {
  public final java.util.Map<String, Boolean> values = new java.util.TreeMap<>();

  protected WebSettings() {}

  private void set(String name, boolean on) {
    standin.Device.call("WebSettings." + name + " " + on);
    values.put(name, on);
  }

  public void setJavaScriptEnabled(boolean flag) {
    set("setJavaScriptEnabled", flag);
  }

  public void setDomStorageEnabled(boolean flag) {
    set("setDomStorageEnabled", flag);
  }

  public void setMediaPlaybackRequiresUserGesture(boolean require) {
    set("setMediaPlaybackRequiresUserGesture", require);
  }

  public void setAllowFileAccess(boolean allow) {
    set("setAllowFileAccess", allow);
  }

  public void setAllowContentAccess(boolean allow) {
    set("setAllowContentAccess", allow);
  }
}
