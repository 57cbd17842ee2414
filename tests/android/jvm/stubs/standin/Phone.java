package standin;

import android.app.Activity;
import android.content.res.Configuration;
import android.window.OnBackInvokedCallback;

/** What the system does to the activity: launch it, press back, change the configuration. */
public final class Phone {
  private Phone() {}

  /** A first launch: created without saved state, then in front. */
  public static <A extends Activity> A launch(Class<A> type) throws ReflectiveOperationException {
    A a = type.getDeclaredConstructor().newInstance();
    a.performCreate(null);
    a.performResume();
    return a;
  }

  /**
   * Whether back goes to the window's OnBackInvokedCallbacks rather than onBackPressed: on API
   * 33 and later when the manifest opts in with android:enableOnBackInvokedCallback, and, for
   * an app that targets API 36, on API 36 and later unless the manifest opts out.
   * https://developer.android.com/guide/navigation/custom-back/predictive-back-gesture
   * https://developer.android.com/about/versions/16/behavior-changes-16#predictive-back
   * ("onBackPressed is not called and KeyEvent.KEYCODE_BACK is not dispatched anymore")
   */
  public static boolean backGoesToCallbacks() {
    if (Device.sdk() < 33) return false;
    if (Device.backCallbackOptIn != null) return Device.backCallbackOptIn;
    return Device.sdk() >= 36 && Device.targetSdk >= 36;
  }

  /** The player presses back (or swipes it). With no callback registered the system finishes the activity. */
  public static void back(Activity a) {
    if (!backGoesToCallbacks()) {
      Device.call("system back: onBackPressed");
      a.onBackPressed();
      return;
    }
    OnBackInvokedCallback top = a.backDispatcher().top();
    if (top == null) {
      Device.call("system back: no callback, finish");
      a.finish();
    } else {
      Device.call("system back: callback " + top.getClass().getName());
      top.onBackInvoked();
    }
  }

  /**
   * A configuration change of the ActivityInfo.CONFIG_* bits `changed`: when the manifest's
   * configChanges declares every one of them the activity stays and onConfigurationChanged
   * tells it; otherwise the system destroys it and makes a new one.
   * https://developer.android.com/guide/topics/resources/runtime-changes ("If you declare your
   * activity to handle a configuration change ... it receives a call to onConfigurationChanged")
   * @return the activity in front afterwards
   */
  public static Activity configurationChange(Activity a, int changed) throws ReflectiveOperationException {
    Device.call("system configuration change 0x" + Integer.toHexString(changed));
    if ((changed & ~Device.configChanges) == 0) {
      a.performConfigurationChanged(new Configuration(changed));
      return a;
    }
    a.performPause();
    a.performDestroy();
    Activity next = a.getClass().getDeclaredConstructor().newInstance();
    next.performCreate(new android.os.Bundle());
    next.performResume();
    return next;
  }
}
