"""A small W3C WebDriver client over the standard library."""

import base64
import json
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, base_url, capabilities, timeout=30):
        self.base = base_url.rstrip("/")
        self.timeout = timeout
        value = self._request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.id = value["sessionId"]

    def _request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=self.timeout) as resp:
                payload = json.loads(resp.read() or b"null")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"null")
            error = (payload or {}).get("value", {})
            raise WebDriverError(f"{method} {path}: {error.get('error')}: {error.get('message')}")
        return payload["value"]

    def _session(self, method, path, body=None):
        return self._request(method, f"/session/{self.id}{path}", body)

    def execute(self, script, *args):
        """Runs `script` as a function body; gives its return value."""
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """Runs `script` with a callback as its last argument; gives what it was called with."""
        return self._session("POST", "/execute/async", {"script": script, "args": list(args)})

    def set_script_timeout(self, ms):
        self._session("POST", "/timeouts", {"script": ms})

    def find_css(self, selector):
        """The element id of the first match of a CSS selector."""
        value = self._session("POST", "/element", {"using": "css selector", "value": selector})
        return next(iter(value.values()))

    def find_xpath(self, expression):
        """The element id of the first match of an XPath expression."""
        value = self._session("POST", "/element", {"using": "xpath", "value": expression})
        return next(iter(value.values()))

    def find_all_xpath(self, expression):
        """The element ids of every match of an XPath expression (maybe none)."""
        values = self._session("POST", "/elements", {"using": "xpath", "value": expression})
        return [next(iter(v.values())) for v in values]

    def click(self, element_id):
        """Clicks the element as a user would: a trusted gesture for the page."""
        self._session("POST", f"/element/{element_id}/click", {})

    def send_keys(self, element_id, text):
        """Types `text` into the element, key by key, as a user would."""
        self._session("POST", f"/element/{element_id}/value", {"text": text})

    def press(self, key, *modifiers):
        """Presses and releases `key` on whatever has the focus, holding `modifiers`
        (WebDriver key codes, "\\ue008" for Shift), as one action of the keyboard."""
        down = [{"type": "keyDown", "value": m} for m in modifiers]
        up = [{"type": "keyUp", "value": m} for m in reversed(modifiers)]
        self._session("POST", "/actions", {"actions": [{
            "type": "key", "id": "keyboard",
            "actions": down + [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
            + up}]})

    def window_rect(self):
        """The window's {x, y, width, height}."""
        return self._session("GET", "/window/rect")

    def set_window_rect(self, width, height):
        """Resizes the window; gives its rect afterwards."""
        return self._session("POST", "/window/rect", {"width": width, "height": height})

    def screenshot(self):
        """The view's current picture as PNG bytes."""
        return base64.b64decode(self._session("GET", "/screenshot"))

    def navigate(self, url):
        self._session("POST", "/url", {"url": url})

    def url(self):
        return self._session("GET", "/url")

    def alert_text(self):
        """The text of the page's open alert; raises WebDriverError when none is open."""
        return self._session("GET", "/alert/text")

    def accept_alert(self):
        self._session("POST", "/alert/accept", {})

    def window_handles(self):
        return self._session("GET", "/window/handles")

    def close(self):
        self._request("DELETE", f"/session/{self.id}")
