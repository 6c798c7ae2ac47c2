"""The Sphinx extension: when an HTML build finishes, its output tree is
optimized in place by ``vokra.run``, on every core. In conf.py::

    extensions = ["vokra.sphinx"]
    vokra_options = "rdct"        # the command line's option letters
    vokra_threads = 0             # 0: every usable core

Only the ``html``, ``dirhtml`` and ``singlehtml`` builders' trees are
optimized (``vokra_builders`` lists them); the EPUB and help builders write
XHTML or files that other tools read, which unquoted attributes would break.
The tree is optimized as a whole, so an incremental build optimizes again the
pages that an earlier build optimized, as a second command-line run would;
that keeps them valid, though not always byte for byte as a fresh build.
"""
from __future__ import annotations

from typing import Any, Dict, Optional

from sphinx.application import Sphinx
from sphinx.errors import ConfigError
from sphinx.util import logging

import vokra

logger = logging.getLogger(__name__)

_BUILDERS = ["html", "dirhtml", "singlehtml"]


def _check_config(app: Sphinx, config: Any) -> None:
    try:
        vokra.option_bits(config.vokra_options)
    except (TypeError, ValueError) as error:
        raise ConfigError("vokra_options: %s" % error) from None
    threads = config.vokra_threads
    if not isinstance(threads, int) or isinstance(threads, bool) or threads < 0:
        raise ConfigError("vokra_threads must be an int of 0 or more, not %r" % (threads,))


def _optimize_output(app: Sphinx, exception: Optional[BaseException]) -> None:
    if exception is not None or app.builder.name not in app.config.vokra_builders:
        return
    result = vokra.run(app.outdir, None, app.config.vokra_options,
                       threads=app.config.vokra_threads)
    logger.info("vokra: %d pages optimized, %d bytes saved", result.pages, result.bytes_saved)
    if result.steps_failed:
        failed = [line for line in result.output.splitlines()
                  if line.endswith("Failed.") or line.startswith("ERROR:")]
        logger.warning("vokra: %d steps failed:\n%s", result.steps_failed, "\n".join(failed))


def setup(app: Sphinx) -> Dict[str, Any]:
    app.add_config_value("vokra_options", "", "html", [str])
    app.add_config_value("vokra_threads", 0, "html", [int])
    app.add_config_value("vokra_builders", list(_BUILDERS), "html", [list])
    app.connect("config-inited", _check_config)
    app.connect("build-finished", _optimize_output)
    return {"version": vokra.__version__, "parallel_read_safe": True,
            "parallel_write_safe": True}
