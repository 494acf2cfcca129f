<?php
// placeholder for the encoded-test helper script
echo "OK";
