package android.os;

/** The saved state an activity is created with (null on a first launch). */
public final class Bundle {
  public Bundle() {}
}
