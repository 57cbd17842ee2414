package android.view;

/** What holds a view: its parent view group. https://developer.android.com/reference/android/view/ViewParent */
public interface ViewParent {
  ViewParent getParent();
}
