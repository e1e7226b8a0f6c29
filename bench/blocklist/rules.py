#!/usr/bin/env python3
"""Writes a management-server answers file with N block-list rules, product and path rules mixed."""
import json
import sys

count = int(sys.argv[1])
items = []
for i in range(count):
    if i % 2 == 0:
        rule = {"scope": "PRODUCT", "product_rule": {
            "publisher": f"CN = Vendor {i} O = Vendor {i} L = City C = CN",
            "product_name": f"Product {i}", "process_name": f"app{i}.exe",
            "version": f"1.0.{i}", "support_os": "windows"}}
    else:
        rule = {"scope": "PATH", "path_rule": {"path": f"C:\\Apps\\Vendor{i}\\"}}
    items.append({"id": f"rule-{i}", "name": f"rule {i}", "rule_source": "SYSTEM", "rule": rule})
answers = {"/list-app-rules": [{"status": 200, "body": {"count": count, "items": items}}]}
json.dump(answers, sys.stdout)
