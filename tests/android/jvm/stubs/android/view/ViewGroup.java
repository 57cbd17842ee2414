package android.view;

import android.content.Context;
import java.util.ArrayList;
import java.util.List;

/** A view that holds others. https://developer.android.com/reference/android/view/ViewGroup */
public abstract class ViewGroup extends View implements ViewParent {
  private final List<View> children = new ArrayList<>();

  public ViewGroup(Context context) {
    super(context);
  }

  protected ViewGroup(String name) {
    super(name);
  }

  protected ViewGroup(String name, Context context) {
    super(name, context);
  }

  /**
   * A view has one parent: adding one that is in another group throws IllegalStateException
   * ("The specified child already has a parent. You must call removeView() on the child's
   * parent first.").
   * https://developer.android.com/reference/android/view/ViewGroup#addView(android.view.View)
   */
  public void addView(View child) {
    standin.Device.call(name() + ".addView " + child.name());
    if (child.getParent() != null) {
      throw new IllegalStateException("The specified child already has a parent. You must call removeView() on the child's parent first.");
    }
    children.add(child);
    child.parent = this;
  }

  /** https://developer.android.com/reference/android/view/ViewGroup#removeView(android.view.View) */
  public void removeView(View view) {
    standin.Device.call(name() + ".removeView " + view.name());
    if (children.remove(view)) view.parent = null;
  }

  /** https://developer.android.com/reference/android/view/ViewGroup#removeAllViews() */
  public void removeAllViews() {
    standin.Device.call(name() + ".removeAllViews");
    for (View v : children) v.parent = null;
    children.clear();
  }

  public int getChildCount() {
    return children.size();
  }

  public View getChildAt(int index) {
    return index < 0 || index >= children.size() ? null : children.get(index);
  }
}
