package android.webkit;

import java.io.InputStream;
import java.util.Map;

/** https://developer.android.com/reference/android/webkit/WebResourceResponse */
public class WebResourceResponse {
  private final String mimeType;
  private final String encoding;
  private final int statusCode;
  private final String reasonPhrase;
  private Map<String, String> headers;
  private final InputStream data;
  /** False for the three-argument form, which leaves the status to the WebView (a 200). */
  public final boolean statusGiven;

  /** "Constructs a resource response with the given MIME type, character encoding, and input stream." */
  public WebResourceResponse(String mimeType, String encoding, InputStream data) {
    standin.Device.call("WebResourceResponse.<init> " + mimeType + " " + encoding);
    this.mimeType = mimeType;
    this.encoding = encoding;
    this.data = data;
    this.statusCode = 200;
    this.reasonPhrase = "OK";
    this.headers = null;
    this.statusGiven = false;
  }

  /**
   * The status "needs to be in the ranges [100, 299], [400, 599]. Causing a redirect by
   * specifying a 3xx code is not supported"; the reason phrase "Must be non-empty"; otherwise
   * IllegalArgumentException.
   * https://developer.android.com/reference/android/webkit/WebResourceResponse#WebResourceResponse(java.lang.String,%20java.lang.String,%20int,%20java.lang.String,%20java.util.Map%3Cjava.lang.String,java.lang.String%3E,%20java.io.InputStream)
   */
  public WebResourceResponse(String mimeType, String encoding, int statusCode, String reasonPhrase,
      Map<String, String> responseHeaders, InputStream data) {
    standin.Device.call("WebResourceResponse.<init> " + mimeType + " " + encoding + " " + statusCode + " " + reasonPhrase);
    if (statusCode < 100 || (statusCode >= 300 && statusCode < 400) || statusCode > 599) {
      throw new IllegalArgumentException("statusCode can't be in the [300, 399] range or outside [100, 599]");
    }
    if (reasonPhrase == null || reasonPhrase.trim().isEmpty()) {
      throw new IllegalArgumentException("reasonPhrase can't be empty");
    }
    this.mimeType = mimeType;
    this.encoding = encoding;
    this.statusCode = statusCode;
    this.reasonPhrase = reasonPhrase;
    this.headers = responseHeaders;
    this.data = data;
    this.statusGiven = true;
  }

  /** https://developer.android.com/reference/android/webkit/WebResourceResponse#setResponseHeaders(java.util.Map%3Cjava.lang.String,java.lang.String%3E) (API 21) */
  public void setResponseHeaders(Map<String, String> headers) {
    standin.Device.call("WebResourceResponse.setResponseHeaders " + (headers == null ? "null" : new java.util.TreeMap<>(headers)));
    this.headers = headers;
  }

  public String getMimeType() {
    return mimeType;
  }

  public String getEncoding() {
    return encoding;
  }

  public int getStatusCode() {
    return statusCode;
  }

  public String getReasonPhrase() {
    return reasonPhrase;
  }

  public Map<String, String> getResponseHeaders() {
    return headers;
  }

  public InputStream getData() {
    return data;
  }
}
