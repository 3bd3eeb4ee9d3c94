#!/bin/sh
# Builds and ships the service in one step.
# [impl->REQ-DEPLOY-001]
set -eu
make release && scp build/service "deploy@${HOST}:/srv/service"
