package android.net;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

/**
 * An immutable URI reference parsed as the platform's Uri parses one: forgiving, no validation,
 * the parts split at the RFC 2396 delimiters.
 * https://developer.android.com/reference/android/net/Uri ("this class performs little to no
 * validation ... it will return garbage rather than throw an exception")
 */
public abstract class Uri implements Comparable<Uri> {
  Uri() {}

  /**
   * https://developer.android.com/reference/android/net/Uri#parse(java.lang.String) ("Creates a
   * Uri which parses the given encoded URI string"; null throws NullPointerException)
   */
  public static Uri parse(String uriString) {
    if (uriString == null) throw new NullPointerException("uriString");
    return new StringUri(uriString);
  }

  /** "Gets the scheme of this URI ... or null if this is a relative URI" (#getScheme) */
  public abstract String getScheme();

  /** "Gets the scheme-specific part ... everything between the scheme separator ':' and the fragment separator '#'" */
  public abstract String getEncodedSchemeSpecificPart();

  /**
   * "Returns true if this URI is hierarchical like http://google.com. Absolute URIs are
   * hierarchical if the scheme-specific part starts with a '/'. Relative URIs are always
   * hierarchical." (#isHierarchical)
   */
  public abstract boolean isHierarchical();

  /** The encoded authority, or null. */
  public abstract String getEncodedAuthority();

  /**
   * "Gets the decoded authority part of this URI. For server addresses, the authority is
   * structured as follows: [ userinfo '@' ] host [ ':' port ]" (#getAuthority)
   */
  public String getAuthority() {
    return decode(getEncodedAuthority());
  }

  /**
   * "Return an equivalent URI with a lowercase scheme component. This aligns the Uri with
   * Android best practices for intent filtering." Only the scheme changes; a URI whose scheme
   * is already lowercase (or that has none) comes back as it is. (API 16)
   * https://developer.android.com/reference/android/net/Uri#normalizeScheme()
   */
  public Uri normalizeScheme() {
    String scheme = getScheme();
    if (scheme == null) return this;
    String lower = scheme.toLowerCase(java.util.Locale.ROOT);
    if (scheme.equals(lower)) return this;
    return parse(lower + toString().substring(scheme.length()));
  }

  /**
   * "Gets the encoded host from the authority for this URI. For example, if the authority is
   * bob@google.com, this method will return google.com." (#getHost)
   */
  public abstract String getHost();

  /** "Gets the port from the authority ... -1 if invalid or not present" (#getPort) */
  public abstract int getPort();

  /**
   * "Gets the decoded path ... or null if this is not a hierarchical URI (like
   * mailto:nobody@google.com) or the URI is invalid" (#getPath)
   */
  public abstract String getPath();

  public abstract String getEncodedPath();

  public abstract String getEncodedQuery();

  public abstract String getEncodedFragment();

  @Override
  public abstract String toString();

  @Override
  public boolean equals(Object o) {
    return o instanceof Uri && toString().equals(o.toString());
  }

  @Override
  public int hashCode() {
    return toString().hashCode();
  }

  @Override
  public int compareTo(Uri other) {
    return toString().compareTo(other.toString());
  }

  /**
   * "Decodes '%'-escaped octets in the given string using the UTF-8 scheme. Replaces invalid
   * octets with the unicode replacement character" (#decode). '+' stays '+'.
   */
  public static String decode(String s) {
    if (s == null) return null;
    if (s.indexOf('%') < 0) return s;
    StringBuilder out = new StringBuilder();
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    int i = 0;
    while (i < s.length()) {
      char c = s.charAt(i);
      if (c == '%') {
        int hi = i + 1 < s.length() ? Character.digit(s.charAt(i + 1), 16) : -1;
        int lo = i + 2 < s.length() ? Character.digit(s.charAt(i + 2), 16) : -1;
        if (hi >= 0 && lo >= 0) {
          bytes.write(hi * 16 + lo);
          i += 3;
          continue;
        }
        flush(bytes, out);
        out.append('\uFFFD');
        i += 1;
        continue;
      }
      flush(bytes, out);
      out.append(c);
      i++;
    }
    flush(bytes, out);
    return out.toString();
  }

  private static void flush(ByteArrayOutputStream bytes, StringBuilder out) {
    if (bytes.size() == 0) return;
    CharsetDecoder d = StandardCharsets.UTF_8.newDecoder()
        .onMalformedInput(CodingErrorAction.REPLACE)
        .onUnmappableCharacter(CodingErrorAction.REPLACE)
        .replaceWith("\uFFFD");
    try {
      out.append(d.decode(ByteBuffer.wrap(bytes.toByteArray())));
    } catch (CharacterCodingException e) {
      out.append('\uFFFD');
    }
    bytes.reset();
  }

  private static final class StringUri extends Uri {
    private final String s;

    StringUri(String s) {
      this.s = s;
    }

    /** The scheme separator: the first ':' before any '/', '?' or '#'. */
    private int schemeEnd() {
      for (int i = 0; i < s.length(); i++) {
        char c = s.charAt(i);
        if (c == ':') return i;
        if (c == '/' || c == '?' || c == '#') return -1;
      }
      return -1;
    }

    private int fragmentStart() {
      return s.indexOf('#');
    }

    @Override
    public String getScheme() {
      int e = schemeEnd();
      return e < 0 ? null : s.substring(0, e);
    }

    @Override
    public String getEncodedSchemeSpecificPart() {
      int f = fragmentStart();
      return s.substring(schemeEnd() + 1, f < 0 ? s.length() : f);
    }

    @Override
    public boolean isHierarchical() {
      if (schemeEnd() < 0) return true;
      return getEncodedSchemeSpecificPart().startsWith("/");
    }

    @Override
    public String getEncodedAuthority() {
      if (!isHierarchical()) return null;
      String ssp = getEncodedSchemeSpecificPart();
      if (!ssp.startsWith("//")) return null;
      int end = 2;
      while (end < ssp.length() && "/?".indexOf(ssp.charAt(end)) < 0) end++;
      return ssp.substring(2, end);
    }

    @Override
    public String getHost() {
      String a = getEncodedAuthority();
      if (a == null) return null;
      a = a.substring(a.lastIndexOf('@') + 1);
      int colon = a.lastIndexOf(':');
      if (colon >= 0 && colon > a.lastIndexOf(']')) a = a.substring(0, colon);
      return a;
    }

    @Override
    public int getPort() {
      String a = getEncodedAuthority();
      if (a == null) return -1;
      a = a.substring(a.lastIndexOf('@') + 1);
      int colon = a.lastIndexOf(':');
      if (colon < 0 || colon < a.lastIndexOf(']')) return -1;
      try {
        return Integer.parseInt(a.substring(colon + 1));
      } catch (NumberFormatException e) {
        return -1;
      }
    }

    @Override
    public String getEncodedPath() {
      if (!isHierarchical()) return null;
      String ssp = getEncodedSchemeSpecificPart();
      int start = 0;
      if (ssp.startsWith("//")) {
        start = 2;
        while (start < ssp.length() && "/?".indexOf(ssp.charAt(start)) < 0) start++;
      }
      int end = ssp.indexOf('?', start);
      return ssp.substring(start, end < 0 ? ssp.length() : end);
    }

    @Override
    public String getPath() {
      return decode(getEncodedPath());
    }

    @Override
    public String getEncodedQuery() {
      String ssp = getEncodedSchemeSpecificPart();
      int q = ssp.indexOf('?');
      return q < 0 || !isHierarchical() ? null : ssp.substring(q + 1);
    }

    @Override
    public String getEncodedFragment() {
      int f = fragmentStart();
      return f < 0 ? null : s.substring(f + 1);
    }

    @Override
    public String toString() {
      return s;
    }
  }
}
