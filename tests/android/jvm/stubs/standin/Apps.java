package standin;

import android.net.Uri;

/**
 * The apps that may answer a link: each is an activity with an intent filter for ACTION_VIEW
 * of some schemes (and, when host is set, one host), in the BROWSABLE category when it takes
 * links from the web.
 * https://developer.android.com/guide/components/intents-filters ("an implicit intent ... the
 * system finds the appropriate component by comparing the action, data and categories of the
 * intent to the intent filters"; every category of the intent must be in the filter).
 */
public final class Apps {
  private Apps() {}

  public static final class App {
    public final String name;
    final String[] schemes;
    final String host;
    final boolean browsable;

    App(String name, String host, boolean browsable, String... schemes) {
      this.name = name;
      this.schemes = schemes;
      this.host = host;
      this.browsable = browsable;
    }

    public boolean answers(android.content.Intent intent) {
      if (!android.content.Intent.ACTION_VIEW.equals(intent.getAction())) return false;
      for (String c : intent.getCategories()) {
        if (c.equals(android.content.Intent.CATEGORY_BROWSABLE) && !browsable) return false;
      }
      Uri data = intent.getData();
      if (data == null || data.getScheme() == null) return false;
      boolean scheme = false;
      for (String s : schemes) scheme |= s.equals(data.getScheme());
      return scheme && (host == null || host.equals(data.getHost()));
    }
  }

  /** A web browser: http and https links from the web. */
  public static final App BROWSER = new App("browser", null, true, "http", "https");
  /** The store app: market: links and its own https pages. */
  public static final App STORE = new App("store", null, true, "market");
  public static final App STORE_WEB = new App("store-web", "play.google.com", true, "https");
  /** A mail app that, like many, takes mailto: only when not asked for BROWSABLE. */
  public static final App MAIL_PRIVATE = new App("mail", null, false, "mailto");
}
