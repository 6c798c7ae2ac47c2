"""The MkDocs plug-in: each page and each HTML template page (404.html) is
optimized as MkDocs writes it. In mkdocs.yml::

    plugins:
      - search
      - vokra:
          options: rdct

``options`` takes the command line's option letters (default: none). Files
that MkDocs copies unchanged from the docs directory are left as they are.
"""
from __future__ import annotations

from typing import Any, Optional

from mkdocs.config import config_options
from mkdocs.exceptions import PluginError
from mkdocs.plugins import BasePlugin

import vokra


def _is_page_name(name: str) -> bool:
    # The pages a directory run takes, so that a built site equals a run of
    # the command line over the site as MkDocs would write it without us.
    return name.endswith("html") or name.endswith(".htm")


class VokraPlugin(BasePlugin):
    """Optimizes MkDocs' HTML output with Vokra."""

    config_scheme = (("options", config_options.Type(str, default="")),)

    def on_config(self, config: Any) -> Optional[Any]:
        # A bad letter stops the build before any page is written.
        try:
            vokra.option_bits(self.config["options"])
        except ValueError as error:
            raise PluginError(str(error)) from None
        return config

    def on_post_page(self, output: str, page: Any, config: Any) -> str:
        return self._optimize(output)

    def on_post_template(self, output_content: str, template_name: str,
                         config: Any) -> str:
        if not _is_page_name(template_name):
            return output_content
        return self._optimize(output_content)

    def _optimize(self, text: str) -> str:
        try:
            return vokra.optimize(text, self.config["options"])
        except UnicodeEncodeError:
            # A lone surrogate has no UTF-8 form: MkDocs writes it as a
            # character reference, so the page is optimized as so written.
            page = text.encode("utf-8", "xmlcharrefreplace")
            return vokra.optimize(page, self.config["options"]).decode("utf-8")
