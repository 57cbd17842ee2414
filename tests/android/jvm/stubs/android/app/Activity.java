package android.app;

import android.content.ActivityNotFoundException;
import android.content.Intent;
import android.content.res.Configuration;
import android.os.Bundle;
import android.util.SuperNotCalledException;
import android.view.View;
import android.view.Window;
import android.window.OnBackInvokedDispatcher;
import standin.Apps;
import standin.Device;

/**
 * An activity as the framework runs one: the perform* methods are the system's side (they
 * call the lifecycle method and check that it called through to super, as the framework
 * does); the rest is what the package may call.
 * https://developer.android.com/reference/android/app/Activity
 * https://developer.android.com/guide/components/activities/activity-lifecycle
 */
public class Activity extends android.view.ContextThemeWrapper {
  private final Window window = new Window();
  private final standin.BackDispatcher backDispatcher = new standin.BackDispatcher();
  private View content;
  private boolean finished;
  private boolean superCalled;

  public Activity() {}

  // The lifecycle methods a subclass overrides. "Derived classes must call through to the super
  // class's implementation of this method. If they do not, an exception will be thrown."
  // (Activity#onCreate, #onResume, #onPause, #onDestroy)
  protected void onCreate(Bundle savedInstanceState) {
    Device.call("Activity.onCreate");
    superCalled = true;
  }

  protected void onResume() {
    Device.call("Activity.onResume");
    superCalled = true;
  }

  protected void onPause() {
    Device.call("Activity.onPause");
    superCalled = true;
  }

  protected void onDestroy() {
    Device.call("Activity.onDestroy");
    superCalled = true;
  }

  public void onWindowFocusChanged(boolean hasFocus) {
    Device.call("Activity.onWindowFocusChanged " + hasFocus);
  }

  /**
   * Called for a change the activity declares in android:configChanges: it stays as it is.
   * https://developer.android.com/reference/android/app/Activity#onConfigurationChanged(android.content.res.Configuration)
   * ("you must always call through to the superclass implementation")
   */
  public void onConfigurationChanged(Configuration newConfig) {
    Device.call("Activity.onConfigurationChanged 0x" + Integer.toHexString(newConfig.changed));
    superCalled = true;
  }

  /**
   * "The default implementation simply finishes the current activity" (deprecated in API 33).
   * https://developer.android.com/reference/android/app/Activity#onBackPressed()
   */
  public void onBackPressed() {
    Device.call("Activity.onBackPressed");
    finish();
  }

  public void finish() {
    Device.call("Activity.finish");
    finished = true;
  }

  public boolean isFinishing() {
    return finished;
  }

  public Window getWindow() {
    Device.call("Activity.getWindow");
    return window;
  }

  /**
   * "Set the activity content to an explicit view. This view is placed directly into the
   * activity's view hierarchy": the window's content frame, in place of what it held.
   * https://developer.android.com/reference/android/app/Activity#setContentView(android.view.View)
   */
  public void setContentView(View view) {
    Device.call("Activity.setContentView " + (view == null ? "null" : view.getClass().getName()));
    Device.uiThreadOnly("Activity.setContentView");
    window.contentFrame().removeAllViews();
    window.contentFrame().addView(view);
    content = view;
  }

  /**
   * "Runs the specified action on the UI thread. If the current thread is the UI thread, then
   * the action is executed immediately. If the current thread is not the UI thread, the action
   * is posted to the event queue of the UI thread."
   * https://developer.android.com/reference/android/app/Activity#runOnUiThread(java.lang.Runnable)
   */
  public final void runOnUiThread(Runnable action) {
    Device.call("Activity.runOnUiThread" + (Device.onUiThread ? " (on the UI thread: run now)" : " (posted)"));
    if (Device.onUiThread) {
      action.run();
    } else {
      Device.postToUi(action);
    }
  }

  /** The view the activity shows (the driver's look at the screen). */
  public View content() {
    return content;
  }

  /** https://developer.android.com/reference/android/app/Activity#getOnBackInvokedDispatcher() (API 33) */
  public OnBackInvokedDispatcher getOnBackInvokedDispatcher() {
    Device.since(33, "Activity.getOnBackInvokedDispatcher");
    Device.call("Activity.getOnBackInvokedDispatcher");
    return backDispatcher;
  }

  public standin.BackDispatcher backDispatcher() {
    return backDispatcher;
  }

  /**
   * Opens the activity that answers the intent. A file:// Uri handed to another app throws
   * FileUriExposedException for an app that targets API 24 or later
   * (https://developer.android.com/reference/android/os/FileUriExposedException); no answer
   * throws ActivityNotFoundException
   * (https://developer.android.com/reference/android/content/Context#startActivity(android.content.Intent)).
   */
  @Override
  public void startActivity(Intent intent) {
    Device.call("Activity.startActivity " + intent);
    if (intent.getData() != null && "file".equals(intent.getData().getScheme()) && Device.targetSdk >= 24) {
      throw new android.os.FileUriExposedException(intent.getData() + " exposed beyond app through Intent.getData()");
    }
    for (Apps.App app : Device.apps) {
      if ((intent.getPackage() == null || intent.getPackage().equals(app.name)) && app.answers(intent)) {
        Device.call("opened by " + app.name + " " + intent.getData());
        return;
      }
    }
    throw new ActivityNotFoundException("No Activity found to handle " + intent);
  }

  // The system's side.

  private void check(String method) {
    if (!superCalled) {
      throw new SuperNotCalledException("Activity " + getClass().getName() + " did not call through to super." + method + "()");
    }
  }

  public void performCreate(Bundle state) {
    superCalled = false;
    onCreate(state);
    check("onCreate");
  }

  public void performResume() {
    superCalled = false;
    onResume();
    check("onResume");
  }

  public void performPause() {
    superCalled = false;
    onPause();
    check("onPause");
  }

  public void performDestroy() {
    superCalled = false;
    onDestroy();
    check("onDestroy");
  }

  public void performConfigurationChanged(Configuration c) {
    superCalled = false;
    onConfigurationChanged(c);
    check("onConfigurationChanged");
  }
}
