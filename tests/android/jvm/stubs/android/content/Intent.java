package android.content;

import android.net.Uri;
import java.util.LinkedHashSet;
import java.util.Set;

/** https://developer.android.com/reference/android/content/Intent */
public class Intent {
  public static final String ACTION_VIEW = "android.intent.action.VIEW";
  public static final String CATEGORY_BROWSABLE = "android.intent.category.BROWSABLE";

  private final String action;
  private final Uri data;
  private final Set<String> categories = new LinkedHashSet<>();
  private String pkg;

  /** https://developer.android.com/reference/android/content/Intent#Intent(java.lang.String,%20android.net.Uri) */
  public Intent(String action, Uri uri) {
    this.action = action;
    this.data = uri;
  }

  /**
   * Returns the same Intent object, for chaining.
   * https://developer.android.com/reference/android/content/Intent#addCategory(java.lang.String)
   */
  public Intent addCategory(String category) {
    categories.add(category);
    return this;
  }

  public Intent setPackage(String packageName) {
    pkg = packageName;
    return this;
  }

  public String getPackage() {
    return pkg;
  }

  public String getAction() {
    return action;
  }

  public Uri getData() {
    return data;
  }

  public Set<String> getCategories() {
    return categories;
  }

  @Override
  public String toString() {
    return "Intent{" + action + " " + data + " " + categories + (pkg == null ? "" : " pkg=" + pkg) + "}";
  }
}
