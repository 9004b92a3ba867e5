"""A local stand-in for the Vantor AI API server, used by the e2e tests and the demo.

It is written independently of the client: it shares no code or schema with src/.
"""
