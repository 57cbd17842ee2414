package android.webkit;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

/**
 * "Annotation that allows exposing methods to JavaScript. Starting from API 17 and above, only
 * methods explicitly marked with this annotation are available to the Javascript code."
 * https://developer.android.com/reference/android/webkit/JavascriptInterface
 */
@Retention(RetentionPolicy.RUNTIME)
@Target({ElementType.METHOD})
public @interface JavascriptInterface {}
