-- A client's periodic refresh, as murmelo sends it.
wrk.method = "POST"
wrk.body = "ip=127.0.0.1&mode=N"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
