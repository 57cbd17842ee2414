package standin;

import android.window.OnBackInvokedCallback;
import android.window.OnBackInvokedDispatcher;
import java.util.ArrayList;
import java.util.List;

/**
 * The window's back dispatcher: the callback of the highest priority, the last registered
 * among equals, gets the back gesture. A negative priority is refused.
 * https://developer.android.com/reference/android/window/OnBackInvokedDispatcher#registerOnBackInvokedCallback(int,%20android.window.OnBackInvokedCallback)
 * ("Callbacks with higher priorities receive back dispatching first. Within the same priority,
 * callbacks receive back dispatching in the reverse order in which they are added.")
 */
public final class BackDispatcher implements OnBackInvokedDispatcher {
  private final List<int[]> priorities = new ArrayList<>();
  private final List<OnBackInvokedCallback> callbacks = new ArrayList<>();

  @Override
  public void registerOnBackInvokedCallback(int priority, OnBackInvokedCallback callback) {
    Device.call("OnBackInvokedDispatcher.register " + priority);
    if (priority < 0) throw new IllegalArgumentException("Application registered OnBackInvokedCallback cannot have negative priority.");
    unregister(callback);
    priorities.add(new int[] {priority});
    callbacks.add(callback);
  }

  @Override
  public void unregisterOnBackInvokedCallback(OnBackInvokedCallback callback) {
    Device.call("OnBackInvokedDispatcher.unregister");
    unregister(callback);
  }

  private void unregister(OnBackInvokedCallback callback) {
    int i = callbacks.indexOf(callback);
    if (i >= 0) {
      callbacks.remove(i);
      priorities.remove(i);
    }
  }

  /** The callback that gets the next back, or null when none is registered. */
  public OnBackInvokedCallback top() {
    OnBackInvokedCallback best = null;
    int bestPriority = Integer.MIN_VALUE;
    for (int i = 0; i < callbacks.size(); i++) {
      if (priorities.get(i)[0] >= bestPriority) {
        bestPriority = priorities.get(i)[0];
        best = callbacks.get(i);
      }
    }
    return best;
  }
}
